#pragma once

#include <QApplication>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QtTest>

// main() of a controls test: private runtime, config and data folders, the offscreen
// platform unless another one is asked for, and the Fusion style everywhere.
#define VELMAR_CONTROLS_TEST_MAIN(TestClass)                                          \
    int main(int argc, char** argv)                                                   \
    {                                                                                 \
        QTemporaryDir home;                                                           \
        if (!home.isValid()) {                                                        \
            return 1;                                                                 \
        }                                                                             \
        for (const char* name : {"runtime", "config", "data"}) {                      \
            QDir(home.path()).mkpath(QLatin1String(name));                            \
        }                                                                             \
        QFile::setPermissions(home.filePath("runtime"), QFileDevice::ReadOwner |      \
                                                            QFileDevice::WriteOwner | \
                                                            QFileDevice::ExeOwner);   \
        qputenv("XDG_RUNTIME_DIR", home.filePath("runtime").toUtf8());                \
        qputenv("XDG_CONFIG_HOME", home.filePath("config").toUtf8());                 \
        qputenv("XDG_DATA_HOME", home.filePath("data").toUtf8());                     \
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {                         \
            qputenv("QT_QPA_PLATFORM", "offscreen");                                  \
        }                                                                             \
        QApplication app(argc, argv);                                                 \
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));      \
        TestClass test;                                                               \
        return QTest::qExec(&test, argc, argv);                                       \
    }
