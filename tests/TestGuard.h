#pragma once

#include <QString>
#include <QTest>

#include <exception>

// Runs the body of a test function. An exception escaping it fails this function, with the
// exception's message, instead of ending the whole test program: QtTest aborts on an
// exception that leaves a test function, which would hide every result after it.
template <typename Body> void guardTest(Body &&body)
{
    try {
        body();
    } catch (const std::exception &e) {
        QFAIL(qPrintable(QStringLiteral("Unexpected exception: ") + QString::fromUtf8(e.what())));
    } catch (...) {
        QFAIL("Unexpected exception of an unknown type");
    }
}

// The test object as QtTest sees it: every slot it invokes (test functions, their data
// functions, init and cleanup) runs inside a guard, so that an exception escaping one of them
// fails that function (and names its data row) while the functions after it still run. QtTest
// calls slots through the object's meta-object; this one is a copy of the class's own whose
// call entry catches. Test programs use the mains below instead of Qt's.
template <typename Test> class GuardedTest : public Test
{
public:
    const QMetaObject *metaObject() const override
    {
        static const QMetaObject guarded = [] {
            QMetaObject copy = Test::staticMetaObject;
            copy.d.static_metacall = &GuardedTest::call;
            return copy;
        }();
        return &guarded;
    }

private:
    static void call(QObject *object, QMetaObject::Call kind, int id, void **args)
    {
        try {
            Test::staticMetaObject.d.static_metacall(object, kind, id, args);
        } catch (const std::exception &e) {
            QTest::qFail(qPrintable(QStringLiteral("Unexpected exception: ") + QString::fromUtf8(e.what())),
                         __FILE__, __LINE__);
        } catch (...) {
            QTest::qFail("Unexpected exception of an unknown type", __FILE__, __LINE__);
        }
    }
};

#define BRONTAL_TEST_MAIN(TestObject) QTEST_MAIN(GuardedTest<TestObject>)
#define BRONTAL_TEST_GUILESS_MAIN(TestObject) QTEST_GUILESS_MAIN(GuardedTest<TestObject>)
#define BRONTAL_TEST_APPLESS_MAIN(TestObject) QTEST_APPLESS_MAIN(GuardedTest<TestObject>)
