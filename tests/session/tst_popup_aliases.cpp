#include "tests/TestGuard.h"
#include "workbench/session/AliasStore.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

namespace
{

const ScramblerKeys Keys;

TAliasRec fields(const QString &name, const QString &server = QStringLiteral("srv"))
{
    TAliasRec rec;
    rec.Alias = name;
    rec.Server = server;
    rec.DBName = QStringLiteral("pubs");
    rec.UserName = QStringLiteral("sa");
    rec.Password = QStringLiteral("secret");
    return rec;
}

// "number=name" for every loaded alias, in load order.
QStringList summary(const QList<TAliasRec> &aliases)
{
    QStringList out;
    for (const TAliasRec &a : aliases)
        out.append(a.Number + QLatin1Char('=') + a.Alias);
    return out;
}

} // namespace

class TestAliases : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_settings = std::make_unique<QSettings>(m_dir->filePath("brontal.ini"), QSettings::IniFormat);
    }

    // Each step: "add NAME", "del NUMBER", "ren NUMBER NAME"; the expected text of each
    // step is the number an add got, or whether a rename wrote ("wrote"/"none").
    void operations_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("results");
        QTest::addColumn<QStringList>("stored");
        const auto row = [](const char *tag, const QStringList &steps, const QStringList &results,
                            const QStringList &stored) { QTest::newRow(tag) << steps << results << stored; };

        // clang-format off
        row("first alias is number 1", QStringList{"add Prod"}, QStringList{"1"}, QStringList{"1=Prod"});
        row("numbers are not reused", QStringList{"add A", "add B", "add C", "del 2", "add D"}, QStringList{"1", "2", "3", "", "4"}, QStringList{"1=A", "3=C", "4=D"});
        row("deleting the last frees its number", QStringList{"add A", "add B", "del 2", "add C"}, QStringList{"1", "2", "", "2"}, QStringList{"1=A", "2=C"});
        row("same name: delete acts on the number", QStringList{"add Twin", "add Twin", "del 1"}, QStringList{"1", "2", ""}, QStringList{"2=Twin"});
        row("same name: rename acts on the number", QStringList{"add Twin", "add Twin", "ren 2 Other"}, QStringList{"1", "2", "wrote"}, QStringList{"1=Twin", "2=Other"});
        row("rename of a deleted alias writes nothing", QStringList{"add A", "add B", "del 1", "ren 1 Ghost"}, QStringList{"1", "2", "", "none"}, QStringList{"2=B"});
        row("empty name accepted", QStringList{"add "}, QStringList{"1"}, QStringList{"1="});
        row("numbers sort as numbers", QStringList{"add a", "add b", "add c", "add d", "add e", "add f", "add g", "add h", "add i", "add j"}, QStringList{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}, QStringList{"1=a", "2=b", "3=c", "4=d", "5=e", "6=f", "7=g", "8=h", "9=i", "10=j"});
        row("deleting 1 leaves 10 to 12", QStringList{"add a", "add b", "add c", "add d", "add e", "add f", "add g", "add h", "add i", "add j", "add k", "add l", "del 2", "del 3", "del 4", "del 5", "del 6", "del 7", "del 8", "del 9", "del 1"}, QStringList{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "", "", "", "", "", "", "", "", ""}, QStringList{"10=j", "11=k", "12=l"});
        // clang-format on
    }

    void operations()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, results);
        QFETCH(QStringList, stored);
        AliasStore store(*m_settings, Keys);
        for (int i = 0; i < steps.size(); ++i) {
            const QString verb = steps[i].section(' ', 0, 0);
            const QString arg = steps[i].section(' ', 1, 1);
            if (verb == "add") {
                const auto rec = store.AddAlias(fields(arg));
                QVERIFY(rec.has_value());
                QCOMPARE(rec->Number, results[i]);
            } else if (verb == "del") {
                store.DeleteAlias(arg);
            } else {
                const bool wrote = store.RenameAlias(arg, steps[i].section(' ', 2));
                QCOMPARE(wrote ? QStringLiteral("wrote") : QStringLiteral("none"), results[i]);
            }
        }
        m_settings->sync();
        // A fresh reader of the same file sees the same aliases.
        QSettings reread(m_dir->filePath("brontal.ini"), QSettings::IniFormat);
        QCOMPARE(summary(AliasStore(reread, Keys).LoadAliases()), stored);
    }

    void sixValuesWithScrambledCredentials()
    {
        AliasStore store(*m_settings, Keys);
        TAliasRec rec = fields("Live", "dbhost");
        rec.IntegratedSecurity = true;
        QVERIFY(store.AddAlias(rec));
        m_settings->beginGroup("Main/Aliases");
        QCOMPARE(m_settings->childKeys(),
                 (QStringList{"alias1", "db1", "isnt1", "pwd1", "server1", "user1"}));
        QCOMPARE(m_settings->value("alias1").toString(), QStringLiteral("Live"));
        QCOMPARE(m_settings->value("server1").toString(), QStringLiteral("dbhost"));
        QCOMPARE(m_settings->value("db1").toString(), QStringLiteral("pubs"));
        QCOMPARE(m_settings->value("user1").toString(), encodeText(Keys.userName, "sa"));
        QCOMPARE(m_settings->value("pwd1").toString(), encodeText(Keys.password, "secret"));
        QCOMPARE(m_settings->value("isnt1").toString(), QStringLiteral("1"));
        m_settings->endGroup();
        m_settings->sync();
        QFile file(m_dir->filePath("brontal.ini"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(!file.readAll().contains("secret"));
        QCOMPARE(file.permissions() &
                     (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
                 QFile::Permissions());

        const QList<TAliasRec> loaded = store.LoadAliases();
        QCOMPARE(loaded.size(), 1);
        QCOMPARE(loaded[0].UserName, QStringLiteral("sa"));
        QCOMPARE(loaded[0].Password, QStringLiteral("secret"));
        QCOMPARE(loaded[0].DBName, QStringLiteral("pubs"));
        QVERIFY(loaded[0].IntegratedSecurity);
    }

    // Value names written by another hand, in other letter cases, still read; only "server"
    // followed by the number decides that an alias exists.
    void loadLooksUpNamesWithoutCase()
    {
        m_settings->beginGroup("Main/Aliases");
        m_settings->setValue("ALIAS7", "Upper");
        m_settings->setValue("server7", "h7");
        m_settings->setValue("Db7", "master");
        m_settings->setValue("ISNT7", "0");
        m_settings->setValue("alias8", "NoServer");
        m_settings->setValue("Server9", "capital S is not an alias");
        m_settings->endGroup();
        const QList<TAliasRec> loaded = AliasStore(*m_settings, Keys).LoadAliases();
        QCOMPARE(summary(loaded), QStringList{"7=Upper"});
        QCOMPARE(loaded[0].DBName, QStringLiteral("master"));
        QCOMPARE(loaded[0].UserName, QString());
        QCOMPARE(loaded[0].Password, QString());
        QVERIFY(!loaded[0].IntegratedSecurity);

        AliasStore store(*m_settings, Keys);
        QVERIFY(store.RenameAlias("7", "Renamed"));
        store.DeleteAlias("7");
        m_settings->beginGroup("Main/Aliases");
        QCOMPARE(m_settings->childKeys(), (QStringList{"Server9", "alias8"}));
        m_settings->endGroup();
    }

    // A key after "server" that is not a number belongs to no alias: it is passed by, left as
    // it is, and new aliases still get their numbers.
    void keysThatAreNotAliasesArePassedBy_data()
    {
        QTest::addColumn<QString>("key");
        for (const char *key : {"serverabc", "serverX", "server", "server1a", "server-1", "server 1",
                                "server+2", "server123456789012345678901"})
            QTest::newRow(key) << QString::fromLatin1(key);
    }
    void keysThatAreNotAliasesArePassedBy()
    {
        QFETCH(QString, key);
        m_settings->setValue("Main/Aliases/" + key, "stray");
        m_settings->setValue("Main/Aliases/server3", "h3");
        m_settings->setValue("Main/Aliases/alias3", "Three");
        AliasStore store(*m_settings, Keys);
        QCOMPARE(summary(store.LoadAliases()), QStringList{"3=Three"});
        const auto added = store.AddAlias(fields("New"));
        QVERIFY(added.has_value());
        QCOMPARE(added->Number, QStringLiteral("4"));
        QCOMPARE(summary(store.LoadAliases()), (QStringList{"3=Three", "4=New"}));
        QCOMPARE(m_settings->value("Main/Aliases/" + key).toString(), QStringLiteral("stray"));
    }

    void readOnlyStoreDoesNothing()
    {
        m_settings->setValue("Main/Aliases/server1", "h1");
        m_settings->setValue("Main/Aliases/alias1", "Kept");
        m_settings->sync();
        QFile::setPermissions(m_dir->filePath("brontal.ini"), QFile::ReadOwner);
        if (QFileInfo(m_dir->filePath("brontal.ini")).isWritable())
            QSKIP("running with rights that ignore file permissions");
        QSettings readOnly(m_dir->filePath("brontal.ini"), QSettings::IniFormat);
        AliasStore store(readOnly, Keys);
        QVERIFY(!store.AddAlias(fields("New")).has_value());
        QVERIFY(!store.RenameAlias("1", "Changed"));
        QCOMPARE(summary(store.LoadAliases()), QStringList{"1=Kept"});
    }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QSettings> m_settings;
};

BRONTAL_TEST_GUILESS_MAIN(TestAliases)
#include "tst_popup_aliases.moc"
