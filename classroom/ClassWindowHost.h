#pragma once

// What the lesson window needs of its creator: the clock difference and the signed-in account.

#include <QString>
#include <QtGlobal>

class IClassWindowHost
{
public:
    virtual ~IClassWindowHost() = default;
    // Local clock minus server clock, ms.
    virtual qlonglong GetDifftime() = 0;
    // The user information of the local configuration store.
    virtual QString GetAccountInfo() = 0;
};
