/*
 * Shows a modal Qt message box driven by packed integer flags in the style of the Msg codes: the
 * icon bits, button-set bits and default-button bits are decoded separately, and the clicked
 * button is mapped back to its Msg answer through two parallel lists.
 */
#include "platform/MessageBoxPrompter.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace {

QMessageBox::Icon IconFor(int intIcon)
{
    switch (intIcon & 0x70) {
    case Msg::Critical:
        return QMessageBox::Critical;
    case Msg::Question:
        return QMessageBox::Question;
    case Msg::Exclamation:
        return QMessageBox::Warning;
    case Msg::Information:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

struct ButtonSet
{
    // buttons and answers run in parallel: answers.at(i) is the Msg code returned for
    // buttons.at(i).
    QList<QMessageBox::StandardButton> buttons;
    QList<int> answers;
};

ButtonSet ButtonsFor(int intButtons)
{
    using B = QMessageBox;
    // Only the low four bits choose the set; an unknown value gives OK alone.
    switch (intButtons & 0x0F) {
    case Msg::OKCancel:
        return {{B::Ok, B::Cancel}, {Msg::OK, Msg::Cancel}};
    case Msg::AbortRetryIgnore:
        return {{B::Abort, B::Retry, B::Ignore}, {Msg::Abort, Msg::Retry, Msg::Ignore}};
    case Msg::YesNoCancel:
        return {{B::Yes, B::No, B::Cancel}, {Msg::Yes, Msg::No, Msg::Cancel}};
    case Msg::YesNo:
        return {{B::Yes, B::No}, {Msg::Yes, Msg::No}};
    case Msg::RetryCancel:
        return {{B::Retry, B::Cancel}, {Msg::Retry, Msg::Cancel}};
    default:
        return {{B::Ok}, {Msg::OK}};
    }
}

} // namespace

MessageBoxPrompter::MessageBoxPrompter(QWidget* wndOwner) : m_owner(wndOwner) {}

int MessageBoxPrompter::ShowMessage(const QString& strText, int intIcon, int intButtons,
                                    const QString& strTitle)
{
    // With no owner held, the box is parented to whichever window is active.
    QWidget* wndParent = m_owner ? m_owner.data() : QApplication::activeWindow();
    QMessageBox box(IconFor(intIcon), strTitle.isEmpty() ? QStringLiteral("Vaultrix") : strTitle,
                    strText, QMessageBox::NoButton, wndParent);
    const ButtonSet set = ButtonsFor(intButtons);
    for (QMessageBox::StandardButton button : set.buttons)
        box.addButton(button);
    // 256 and 512 make the second or third button the default one.
    const int intDefault = ((intButtons | intIcon) & 0x300) >> 8;
    // For example 0x100 gives index 1, the second button; 0x200 on a set of two buttons names
    // none, and the default is left to Qt.
    if (intDefault < set.buttons.size())
        box.setDefaultButton(set.buttons.at(intDefault));
    // Closing the box answers like its Cancel button, or OK when it has only OK.
    if (set.buttons.contains(QMessageBox::Cancel))
        box.setEscapeButton(QMessageBox::Cancel);
    else if (set.buttons.size() == 1)
        box.setEscapeButton(set.buttons.first());
    else if (set.buttons.contains(QMessageBox::No))
        box.setEscapeButton(QMessageBox::No);
    box.exec();
    const int intIndex = set.buttons.indexOf(box.standardButton(box.clickedButton()));
    // No button of the set was clicked, as when the box is closed without an escape button: Cancel
    // when the set offers it, else the set's last answer.
    if (intIndex < 0)
        return set.buttons.contains(QMessageBox::Cancel) ? Msg::Cancel : set.answers.last();
    return set.answers.at(intIndex);
}
