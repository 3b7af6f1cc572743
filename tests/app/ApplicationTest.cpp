// An exception escaping an event handler is reported and the program goes on.
#include "LoopwiseApplication.h"

#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <stdexcept>

namespace lw {
namespace {

// The running application must be a LoopwiseApplication. A std::exception is reported by its
// message, a thrown int as an empty string, and the third click still arriving shows event
// handling went on.
TEST(ApplicationTest, EscapingExceptionsAreReportedAndEventsGoOn)
{
    auto* app = qobject_cast<LoopwiseApplication*>(QCoreApplication::instance());
    ASSERT_NE(app, nullptr);
    QStringList reported;
    app->SetErrorReporter([&](const QString& message) { reported << message; });

    QPushButton button;
    int clicks = 0;
    QObject::connect(&button, &QPushButton::clicked, [&] {
        ++clicks;
        if (clicks == 1)
            throw std::runtime_error("'abc' is not a valid integer value");
        if (clicks == 2)
            throw 42;
    });
    button.show();
    for (int i = 0; i < 3; ++i)
        QTest::mouseClick(&button, Qt::LeftButton);

    EXPECT_EQ(clicks, 3);
    EXPECT_EQ(reported, QStringList({ "'abc' is not a valid integer value", "" }));
    // A no-op reporter replaces the one that captures the local list, which goes out of scope
    // here.
    app->SetErrorReporter([](const QString&) {});
}

} // namespace
} // namespace lw
