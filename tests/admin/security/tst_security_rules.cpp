/*
 * Checks the SQL text built for logins, users, roles, server roles and permissions against literal
 * expected strings, with no connection or widget involved. The larger tests are data-driven: a
 * function ending in _data either calls the builder while it fills its rows or stores the
 * builder's inputs, and the function of the same name without that ending makes the comparison.
 * QCOMPARE looks at spaces and line ends too, so a change in a builder's wording has to be
 * repeated here. The tests share no state and do not depend on their order.
 */
#include "admin/security/SecurityRules.h"
#include "tests/TestGuard.h"

#include <QTest>

// QTest carries row values in a QVariant, so the type has to be known to the meta-type system
// before permissionScripts can use it as a column.
Q_DECLARE_METATYPE(PermChoice)

// The statements of the Security window and its dialogs, built without widgets.
class TestSecurityRules : public QObject
{
    Q_OBJECT

private slots:
    // The statement is already built when its row is added, so a builder that crashes does so
    // here, before the first comparison of this group runs.
    void statements_data()
    {
        QTest::addColumn<QString>("built");
        QTest::addColumn<QString>("expected");
        // The expected text goes through fromUtf8 because some rows hold characters outside ASCII,
        // which a Latin-1 conversion would turn into other characters.
        const auto row = [](const char *tag, const QString &b, const char *e) {
            QTest::newRow(tag) << b << QString::fromUtf8(e);
        };
        // The name is sent as a string literal, not as a bracketed identifier: the quote is
        // doubled and the "]" stays single. The flag picks sp_droplogin for a standard login and
        // sp_revokelogin for a Windows one.
        row("drop standard login", dropLoginStatement("O'Neil]Ops", true), "sp_droplogin 'O''Neil]Ops'");
        // The doubled backslash is C++ escaping only; the statement holds a single one, since
        // T-SQL does not escape it inside a literal.
        row("drop windows login", dropLoginStatement("DOM\\x'y", false), "sp_revokelogin 'DOM\\x''y'");
        row("drop role", dropUserOrRoleStatement("Rev]iew's", true), "EXEC sp_droprole 'Rev]iew''s'");
        row("drop user", dropUserOrRoleStatement("o'x", false), "EXEC sp_revokedbaccess 'o''x'");
        // The N prefix appears only when the name needs it; the ASCII names around this row are
        // expected without one.
        row("non-ASCII name gets N", dropLoginStatement("日本語", true), "sp_droplogin N'日本語'");
        row("login properties", loginPropertiesQuery("a'b"),
            "select  createdate, updatedate,  language, isnull(loginname,name) as name , dbcreator, "
            "diskadmin,  "
            "processadmin, securityadmin, serveradmin, setupadmin,  sysadmin, dbname, isntname, hasaccess "
            "from "
            "master..syslogins with(nolock) where loginname = 'a''b'");
        // The flag adds one column, bulkadmin, between sysadmin and dbname. The default leaves it
        // out, as the row above shows.
        row("login properties with bulkadmin", loginPropertiesQuery("a'b", true),
            "select  createdate, updatedate,  language, isnull(loginname,name) as name , dbcreator, "
            "diskadmin,  processadmin, securityadmin, serveradmin, setupadmin,  sysadmin, bulkadmin, dbname, "
            "isntname, hasaccess from master..syslogins with(nolock) where loginname = 'a''b'");
        row("user properties", userPropertiesQuery(16400),
            "select * from sysusers with(nolock) where uid= 16400");
        // The flag says which side the uid is on. True takes it as the member, so the filter is on
        // memberuid and the join on groupuid brings back the roles; false swaps the two columns
        // and brings back the members.
        row("roles of a user", membershipQuery(5, true),
            "select u.name, u.uid from sysmembers m with(nolock ) left join sysusers u on m.groupuid= u.uid "
            "where "
            "m.memberuid = 5");
        row("members of a role", membershipQuery(16400, false),
            "select u.name, u.uid from sysmembers m with(nolock ) left join sysusers u on m.memberuid= u.uid "
            "where "
            "m.groupuid = 16400");
        row("role members", serverRoleMembersQuery("sys'admin"), "sp_helpsrvrolemember 'sys''admin'");
        // A batch holds one EXEC for each name, in list order, and each line ends with CRLF, the
        // last one included. Quotes are doubled name by name.
        row("add server role members", addServerRoleMembersBatch({"a'1", "b]2"}, "dbcreator"),
            "EXEC sp_addsrvrolemember 'a''1', 'dbcreator'\r\nEXEC sp_addsrvrolemember 'b]2', "
            "'dbcreator'\r\n");
        // The two spaces after sp_dropsrvrolemember are part of the expected text; the add batch
        // has a single one.
        row("drop server role members", dropServerRoleMembersBatch({"x", "y"}, "diskadmin"),
            "EXEC sp_dropsrvrolemember  'x', 'diskadmin'\r\nEXEC sp_dropsrvrolemember  'y', 'diskadmin'\r\n");
        row("new user", newUserStatement("lo'g", "us]er"), "EXEC sp_adduser 'lo''g', 'us]er'\r\n");
        row("new role", newRoleStatement("r'1"), "EXEC sp_addrole 'r''1'\r\n");
        // An empty password leaves the @passwd argument out altogether instead of sending an empty
        // literal.
        row("new SQL login without password", createLoginStatement("n'1", false, false, ""),
            "sp_addlogin 'n''1'");
        row("new SQL login with password", createLoginStatement("n", false, false, "p'w"),
            "sp_addlogin 'n', @passwd ='p''w'");
        // For a Windows login the password is dropped: "ignored" must not turn up in the
        // statement. The last flag then chooses between sp_grantlogin and sp_denylogin.
        row("new Windows login granted", createLoginStatement("D\\u", true, false, "ignored"),
            "sp_grantlogin 'D\\u'");
        row("new Windows login denied", createLoginStatement("D\\u", true, true, ""), "sp_denylogin 'D\\u'");
        row("default database", defaultDbStatement("n", "HR"), "sp_defaultdb 'n', 'HR'");
        row("default language", defaultLanguageStatement("n", "British"),
            "sp_defaultlanguage 'n', 'British'");
        row("password", passwordStatement("n'1", "x'y"), "sp_password @new='x''y', @loginame='n''1'");
        // Emptying a password sends the bare word NULL. In quotes it would set the four letters as
        // the password.
        row("password emptied", passwordStatement("n", ""), "sp_password @new=NULL, @loginame='n'");
        row("server role ticked", serverRoleStatement("n'1", "sysadmin", true),
            "sp_addsrvrolemember 'n''1', 'sysadmin'");
        row("server role unticked", serverRoleStatement("n", "bulkadmin", false),
            "sp_dropsrvrolemember 'n', 'bulkadmin'");
    }

    void statements()
    {
        QFETCH(QString, built);
        QFETCH(QString, expected);
        QCOMPARE(built, expected);
    }

    // Every statement with a name outside ASCII that holds a quote and a "]": the N prefix
    // stands apart from the word before it, the quote is doubled, the "]" doubled in brackets.
    void namesOutsideAscii_data()
    {
        QTest::addColumn<QString>("built");
        QTest::addColumn<QString>("expected");
        // One name with all three difficulties. As a literal it becomes N'Zoë]O''x', with only the
        // quote doubled; as an identifier it becomes [Zoë]]O'x], with only the bracket doubled.
        const QString n = QStringLiteral("Zoë]O'x");
        const auto row = [](const char *tag, const QString &b, const char *e) {
            QTest::newRow(tag) << b << QString::fromUtf8(e);
        };
        row("login properties", loginPropertiesQuery(n),
            "select  createdate, updatedate,  language, isnull(loginname,name) as name , dbcreator, "
            "diskadmin,  processadmin, securityadmin, serveradmin, setupadmin,  sysadmin, dbname, isntname, "
            "hasaccess from master..syslogins with(nolock) where loginname = N'Zoë]O''x'");
        row("drop standard login", dropLoginStatement(n, true), "sp_droplogin N'Zoë]O''x'");
        row("drop windows login", dropLoginStatement("D\\" + n, false), "sp_revokelogin N'D\\Zoë]O''x'");
        row("drop role", dropUserOrRoleStatement(n, true), "EXEC sp_droprole N'Zoë]O''x'");
        row("drop user", dropUserOrRoleStatement(n, false), "EXEC sp_revokedbaccess N'Zoë]O''x'");
        row("server role members", serverRoleMembersQuery(n), "sp_helpsrvrolemember N'Zoë]O''x'");
        // The prefix is decided for each literal by itself: the login gets N while the ASCII role
        // name beside it does not.
        row("add server role members", addServerRoleMembersBatch({n}, "dbcreator"),
            "EXEC sp_addsrvrolemember N'Zoë]O''x', 'dbcreator'\r\n");
        row("drop server role members", dropServerRoleMembersBatch({n}, "diskadmin"),
            "EXEC sp_dropsrvrolemember  N'Zoë]O''x', 'diskadmin'\r\n");
        // The braces fill mask, dt_ switch and object kind in that order. The "%" is left alone,
        // so it still works as a wildcard in the LIKE.
        row("permission mask", permissionFilterText({n + "%", false, 0}), " AND  o.name LIKE (N'Zoë]O''x%')");
        // With false the changes list roles and the other name is the member; with true the
        // changes list members and the other name is the role. Either way the procedure gets the
        // role first.
        row("membership added", MembershipScript({{n, true}}, n, false),
            "EXEC sp_addrolemember N'Zoë]O''x', N'Zoë]O''x'\r\n");
        row("membership dropped", MembershipScript({{n, false}}, "r", true),
            "EXEC sp_droprolemember 'r' ,N'Zoë]O''x'\r\n");
        row("new user", newUserStatement(n, n), "EXEC sp_adduser N'Zoë]O''x', N'Zoë]O''x'\r\n");
        row("new role", newRoleStatement(n), "EXEC sp_addrole N'Zoë]O''x'\r\n");
        row("new SQL login", createLoginStatement(n, false, false, "pä'ss"),
            "sp_addlogin N'Zoë]O''x', @passwd =N'pä''ss'");
        row("new Windows login", createLoginStatement("D\\" + n, true, false, ""),
            "sp_grantlogin N'D\\Zoë]O''x'");
        row("access denied", accessStatement("D\\" + n, true), "sp_denylogin N'D\\Zoë]O''x'");
        row("default database", defaultDbStatement(n, "日本語"), "sp_defaultdb N'Zoë]O''x', N'日本語'");
        row("default language", defaultLanguageStatement(n, "日本語"),
            "sp_defaultlanguage N'Zoë]O''x', N'日本語'");
        row("password", passwordStatement(n, "pä'ss"), "sp_password @new=N'pä''ss', @loginame=N'Zoë]O''x'");
        row("server role", serverRoleStatement(n, "sysadmin", true),
            "sp_addsrvrolemember N'Zoë]O''x', 'sysadmin'");
        // A fresh PermChoice has ALL and the single permissions switched on. ALL has to go off
        // first, or it would win over the rest; clearing the other five then leaves SELECT.
        PermChoice select;
        select.all = false;
        select.insert = select.update = select.remove = select.execute = select.references = false;
        // GRANT takes identifiers, so the owner, the object and the grantee go in brackets,
        // without N and with the quote untouched.
        row("grant", permissionScript(PermAction::Grant, select, {{db::ObjectName(n, n), "U"}}, n),
            "GRANT SELECT  ON [Zoë]]O'x].[Zoë]]O'x] TO [Zoë]]O'x]\r\n");
    }

    void namesOutsideAscii()
    {
        QFETCH(QString, built);
        QFETCH(QString, expected);
        QCOMPARE(built, expected);
    }

    // The first change of a box that shows the placeholder keeps only what was typed.
    void typedOverThePlaceholder_data()
    {
        QTest::addColumn<QString>("edited");
        QTest::addColumn<QString>("typed");
        QTest::newRow("typed after it") << "*********secret"
                                        << "secret";
        // Position must not matter: the nine stars of the placeholder are taken out wherever the
        // new character landed, before, after or between them.
        QTest::newRow("typed before it") << "s*********"
                                         << "s";
        QTest::newRow("typed inside it") << "****x*****"
                                         << "x";
        // Ten stars are the nine of the placeholder and one typed, so a single star is the new
        // password.
        QTest::newRow("a star typed") << "**********"
                                      << "*";
        // Eight stars can only come from a deletion. Nothing was typed, so the rest of the
        // placeholder must not be taken for a password.
        QTest::newRow("one deleted") << "********"
                                     << "";
        QTest::newRow("all replaced") << "p"
                                      << "p";
        QTest::newRow("all deleted") << ""
                                     << "";
    }

    void typedOverThePlaceholder()
    {
        QFETCH(QString, edited);
        QFETCH(QString, typed);
        // The placeholder is nine stars here, the same length the window tests find in the
        // password box of an existing login.
        QCOMPARE(typedOverPlaceholder(QString(9, u'*'), edited), typed);
    }

    void permissionFilter_data()
    {
        QTest::addColumn<QString>("mask");
        QTest::addColumn<bool>("avoidDt");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("expected");
        // The rows store the three inputs apart, and the filter text is built later, in
        // permissionFilter.
        const auto row = [](const char *tag, const char *m, bool a, int k, const char *e) {
            QTest::newRow(tag) << QString::fromUtf8(m) << a << k << QString::fromUtf8(e);
        };
        // With no condition set the result is empty, without a stray AND, because the text is
        // pasted behind an existing WHERE clause.
        row("nothing", "", false, 0, "");
        row("prefix mask", "Cust%", false, 0, " AND  o.name LIKE ('Cust%')");
        row("quote in mask", "O'B%", false, 0, " AND  o.name LIKE ('O''B%')");
        // In a LIKE pattern a bare underscore matches any character. Set in brackets it matches
        // only itself, so a name such as dtsLoadOrders is not hidden along with the dt_
        // procedures.
        row("dt procedures hidden", "", true, 0, " AND o.name NOT LIKE ('dt[_]%')");
        // The conditions come in a fixed order: mask, dt_ exclusion, kind. The numbers are
        // positions in the list of object kinds; 6 gives views here, and 1 and 7 in the next rows
        // give scalar functions and extended procedures.
        row("all three", "v%", true, 6,
            " AND  o.name LIKE ('v%') AND o.name NOT LIKE ('dt[_]%') AND o.xtype='V'");
        row("scalar functions", "", false, 1, " AND o.xtype='FN'");
        row("extended procedures", "", false, 7, " AND o.xtype='X'");
    }

    void permissionFilter()
    {
        QFETCH(QString, mask);
        QFETCH(bool, avoidDt);
        QFETCH(int, kind);
        QFETCH(QString, expected);
        QCOMPARE(permissionFilterText({mask, avoidDt, kind}), expected);
    }

    // Compares only the two ends of the long query: the grantee's name at the start, with its
    // quote doubled, and the filter placed before the ORDER BY at the end. The columns between
    // them are not checked here.
    void permissionsQueryNamesTheGranteeAsALiteral()
    {
        const QString query = permissionsQuery("it's", {"a%", false, 5});
        QVERIFY(query.startsWith(
            "declare @id int  select @id=uid from sysusers where name = 'it''s' select distinct "
            "o.name as name, o.xtype as type, user_name(o.uid) as owner, "));
        QVERIFY(query.endsWith(
            "o.xtype<>'UQ'  AND  o.name LIKE ('a%') AND o.xtype='U' order by o.xtype,o.name "));
    }

    void cellsAndKinds()
    {
        // A null cell means that no permission is recorded and has to show as blank, not as a zero
        // or a mark.
        QCOMPARE(protectTypeText(QVariant()), QString());
        QCOMPARE(protectTypeText(204), QString("GwG"));
        QCOMPARE(protectTypeText(205), QString("G"));
        QCOMPARE(protectTypeText(206), QString("R"));
        // The type codes are padded to two characters, so "P " with its space must be recognised
        // just like the full "FN".
        QCOMPARE(objectKindOf("P "), KindExecutable);
        QCOMPARE(objectKindOf("FN"), KindExecutable);
        QCOMPARE(objectKindOf("IF"), KindExecutable);
        // IF counts as executable while TF does not. This grouping differs from the permissions
        // that can be granted, which permissionsByKind checks by type code.
        QCOMPARE(objectKindOf("TF"), KindOther);
        QCOMPARE(objectKindOf("V "), KindView);
        QCOMPARE(objectKindOf("U "), KindOther);
        // A flag has three outcomes: null reads N/A, 1 reads Yes in bold, 0 reads No in normal
        // type.
        QCOMPARE(flagText(QVariant()).text, QString("N/A"));
        QCOMPARE(flagText(1).text, QString("Yes"));
        QVERIFY(flagText(1).bold);
        QCOMPARE(flagText(0).text, QString("No"));
        QVERIFY(!flagText(0).bold);
        QCOMPARE(loginTypeText(1), QString("NT User"));
        QCOMPARE(loginTypeText(2), QString("NT Group"));
        QCOMPARE(loginTypeText(3), QString("Standard"));
        QCOMPARE(loginTypeImage(2), int(ImgGroup));
        // Logins that are already members are taken out and the order of the rest is kept.
        QCOMPARE(serverRoleCandidates({"a", "b", "c"}, {"b"}), (QStringList{"a", "c"}));
    }

    void permissionScripts_data()
    {
        QTest::addColumn<int>("action");
        QTest::addColumn<PermChoice>("choice");
        QTest::addColumn<QString>("expected");
        // The defaults are ALL on and both options off. The other choices are copies with single
        // fields changed, so a new default in PermChoice would alter several rows.
        PermChoice all;
        PermChoice each;
        each.all = false;
        PermChoice executeOnly = each;
        executeOnly.select = executeOnly.insert = executeOnly.update = executeOnly.remove =
            executeOnly.references = false;
        PermChoice withOptions = each;
        withOptions.grantOption = withOptions.cascade = true;
        PermChoice grantOption = all;
        grantOption.grantOption = true;
        const auto row = [](const char *tag, PermAction a, const PermChoice &c, const char *e) {
            // The action is stored as an int, which needs no meta-type of its own, and is cast
            // back in permissionScripts.
            QTest::newRow(tag) << int(a) << c << QString::fromUtf8(e);
        };
        row("grant all to every kind", PermAction::Grant, all,
            "GRANT ALL  ON [dbo].[Customers] TO [Rev]]iew's]\r\nGRANT ALL  ON [dbo].[vOrders] TO "
            "[Rev]]iew's]\r\n"
            "GRANT ALL  ON [o'x].[Get]]Orders] TO [Rev]]iew's]\r\n");
        row("grant each by kind", PermAction::Grant, each,
            "GRANT SELECT,INSERT,UPDATE,DELETE,REFERENCES  ON [dbo].[Customers] TO [Rev]]iew's]\r\n"
            "GRANT SELECT,UPDATE  ON [dbo].[vOrders] TO [Rev]]iew's]\r\n"
            "GRANT EXECUTE  ON [o'x].[Get]]Orders] TO [Rev]]iew's]\r\n");
        // The table and the view take no EXECUTE, so their lines vanish completely instead of
        // leaving a GRANT with an empty list.
        row("execute only skips the others", PermAction::Grant, executeOnly,
            "GRANT EXECUTE  ON [o'x].[Get]]Orders] TO [Rev]]iew's]\r\n");
        row("grant with grant option", PermAction::Grant, grantOption,
            "GRANT ALL  ON [dbo].[Customers] TO [Rev]]iew's] WITH GRANT OPTION\r\n"
            "GRANT ALL  ON [dbo].[vOrders] TO [Rev]]iew's] WITH GRANT OPTION\r\n"
            "GRANT ALL  ON [o'x].[Get]]Orders] TO [Rev]]iew's] WITH GRANT OPTION\r\n");
        // For REVOKE the grant option becomes a prefix, GRANT OPTION FOR, and the grantee follows
        // FROM. For GRANT it is a suffix after the grantee.
        row("revoke grant option cascade", PermAction::Revoke, withOptions,
            "REVOKE GRANT OPTION FOR SELECT,INSERT,UPDATE,DELETE,REFERENCES  ON [dbo].[Customers] FROM "
            "[Rev]]iew's] "
            "CASCADE  \r\nREVOKE GRANT OPTION FOR SELECT,UPDATE  ON [dbo].[vOrders] FROM [Rev]]iew's] "
            "CASCADE  \r\n"
            "REVOKE GRANT OPTION FOR EXECUTE  ON [o'x].[Get]]Orders] FROM [Rev]]iew's] CASCADE  \r\n");
        // The same choice as in the row above, but DENY drops the grant option without complaint
        // and keeps CASCADE.
        row("deny has no grant option", PermAction::Deny, withOptions,
            "DENY SELECT,INSERT,UPDATE,DELETE,REFERENCES  ON [dbo].[Customers] TO [Rev]]iew's] CASCADE  \r\n"
            "DENY SELECT,UPDATE  ON [dbo].[vOrders] TO [Rev]]iew's] CASCADE  \r\n"
            "DENY EXECUTE  ON [o'x].[Get]]Orders] TO [Rev]]iew's] CASCADE  \r\n");
    }

    void permissionScripts()
    {
        QFETCH(int, action);
        QFETCH(PermChoice, choice);
        QFETCH(QString, expected);
        // One object for each group of permissions: table, view, procedure. The last has a quote
        // in its owner and a bracket in its name, so both parts of the identifier are tested.
        const QList<PermObject> objects{{db::ObjectName("dbo", "Customers"), "U "},
                                        {db::ObjectName("dbo", "vOrders"), "V "},
                                        {db::ObjectName("o'x", "Get]Orders"), "P "}};
        QCOMPARE(permissionScript(PermAction(action), choice, objects, "Rev]iew's"), expected);
    }

    // Each kind of object gets only what a server's GRANT accepts on it, ALL included.
    void permissionsByKind_data()
    {
        QTest::addColumn<QString>("xtype");
        QTest::addColumn<QString>("each");
        QTest::addColumn<QString>("all");
        const auto row = [](const char *x, const char *e, const char *a) {
            QTest::newRow(x) << QString::fromLatin1(x) << QString::fromLatin1(e) << QString::fromLatin1(a);
        };
        row("U ", "SELECT,INSERT,UPDATE,DELETE,REFERENCES ", "ALL ");
        row("V ", "SELECT,UPDATE ", "ALL ");
        row("IF", "SELECT,INSERT,UPDATE,DELETE,REFERENCES ", "ALL ");
        row("TF", "SELECT,REFERENCES ", "ALL ");
        row("FN", "EXECUTE ", "ALL ");
        row("P ", "EXECUTE ", "ALL ");
        row("X ", "EXECUTE ", "ALL ");
        row("RF", "EXECUTE ", "ALL ");
        // A rule takes no permission at all, so even ALL yields nothing for it.
        row("R ", "", "");
    }

    void permissionsByKind()
    {
        QFETCH(QString, xtype);
        QFETCH(QString, each);
        QFETCH(QString, all);
        PermChoice choice;
        choice.all = false;
        // The list ends in a space when it is not empty. Together with the space before ON this
        // makes the two spaces seen in the full statements.
        QCOMPARE(PermissionList(choice, xtype), each);
        const QList<PermObject> object{{db::ObjectName("dbo", "o"), xtype}};
        // An empty list must give an empty script, which is what lets a caller see that there is
        // nothing to send.
        QCOMPARE(permissionScript(PermAction::Grant, choice, object, "u"),
                 each.isEmpty() ? QString() : "GRANT " + each + " ON [dbo].[o] TO [u]\r\n");
        choice.all = true;
        QCOMPARE(permissionScript(PermAction::Grant, choice, object, "u"),
                 all.isEmpty() ? QString() : "GRANT " + all + " ON [dbo].[o] TO [u]\r\n");
    }

    void windowsGranteeIsBracketed()
    {
        PermChoice choice;
        QCOMPARE(
            permissionScript(PermAction::Grant, choice, {{db::ObjectName("dbo", "T"), "U"}}, "DOM\\jane"),
            QString("GRANT ALL  ON [dbo].[T] TO [DOM\\jane]\r\n"));
        // With EXECUTE as the only permission left, a table has nothing to receive and the script
        // is empty.
        choice.all = false;
        choice.select = choice.insert = choice.update = choice.remove = choice.references = false;
        QCOMPARE(permissionScript(PermAction::Grant, choice, {{db::ObjectName("dbo", "T"), "U"}}, "u"),
                 QString());
    }

    void membershipScripts()
    {
        // The first change adds and the second drops, so one script covers both procedures and the
        // differently placed comma in the drop line.
        const QList<MemberChange> changes{{"r'1", true}, {"r]2", false}};
        QCOMPARE(
            MembershipScript(changes, "us'er", false),
            QString("EXEC sp_addrolemember 'r''1', 'us''er'\r\nEXEC sp_droprolemember 'r]2' ,'us''er'\r\n"));
        QCOMPARE(MembershipScript({{"m'1", true}}, "role", true),
                 QString("EXEC sp_addrolemember 'role', 'm''1'\r\n"));
        QCOMPARE(MembershipScript({}, "role", true), QString());
    }
};

BRONTAL_TEST_APPLESS_MAIN(TestSecurityRules)
#include "tst_security_rules.moc"
