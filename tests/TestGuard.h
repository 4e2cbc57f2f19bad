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
