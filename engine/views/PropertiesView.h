#pragma once

#include <QString>

// The properties panel fraProperties: what the current entry's source is.
class PropertiesView
{
public:
    virtual ~PropertiesView() = default;

    // The panel for a path, or emptied.
    virtual void FillProperties(const QString& strPath) { (void)strPath; }
    virtual void EmptyProperties() {}
};
