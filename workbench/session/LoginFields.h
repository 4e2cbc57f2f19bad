#pragma once

#include <QString>

// What a login to one server and database is made of. The options, the session facts, the
// connect popup's fields and the saved aliases each hold one and copy it whole.
struct LoginFields {
    QString Server;
    QString DBName;
    QString UserName;
    QString Password;
    bool IntegratedSecurity = false;

    LoginFields &login() { return *this; }
    const LoginFields &login() const { return *this; }

    bool operator==(const LoginFields &) const = default;
};
