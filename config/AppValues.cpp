/*
 * Hands out one AppValues, a function-local static created on first call.
 */
#include "config/AppValues.h"

AppValues& App()
{
    static AppValues values;
    return values;
}
