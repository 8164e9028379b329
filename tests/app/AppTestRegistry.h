/*
 * Collects the QTest classes in one list that fills itself before main runs. The macro at the end
 * of a test source defines a static object whose constructor adds the class name and a factory, so
 * a test object is built only when asked for.
 */
#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <vector>

namespace velmar::test {

struct AppTestEntry {
    const char* name;
    std::function<std::unique_ptr<QObject>()> make;
};

inline std::vector<AppTestEntry>& AppTests()
{
    // Created on first use, so registrations from different source files may run in any order.
    static std::vector<AppTestEntry> tests;
    return tests;
}

struct AppTestRegistration {
    AppTestRegistration(const char* name, std::function<std::unique_ptr<QObject>()> make)
    {
        AppTests().push_back({name, std::move(make)});
    }
};

}  // namespace velmar::test

#define VELMAR_APP_TEST(Class)                                          \
    static const velmar::test::AppTestRegistration registration##Class( \
        #Class, [] { return std::unique_ptr<QObject>(new Class); })
