/*
 * Tests the exchange log. FormatLogLine turns a frame into one text line of time, direction sign
 * and hex bytes. TProtocolForm shows those lines in a monospaced text box, appending only while it
 * is shown and its CheckBox1 is ticked, and only for non-empty frames. Its clear button empties
 * the box.
 */
#include "link/ExchangeLog.h"
#include "link/ui/ProtocolForm.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFontMetricsF>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

using namespace zef;

namespace {

TEST(ExchangeLog, LineFormat)
{
    // Each line is the time as hh:mm:ss.zzz, then '<' for sent or '>' for received, then every
    // byte as two upper-case hex digits followed by a space, so the one-byte frame 0x00 gives "00
    // " with its trailing space.
    const struct {
        QTime time;
        QByteArray bytes;
        LogDirection direction;
        const char *expected;
    } cases[] = {
        // A state read request with slave address 0, sent at a quarter past ten.
        {QTime(10, 15, 0, 7), QByteArray::fromHex("0004000000002600 1FAB"), LogDirection::Sent,
         "10:15:00.007 < 00 04 00 00 00 00 26 00 1F AB "},
        {QTime(23, 59, 59, 999), QByteArray::fromHex("ff0a"), LogDirection::Received, "23:59:59.999 > FF 0A "},
        {QTime(0, 0), QByteArray(1, '\0'), LogDirection::Received, "00:00:00.000 > 00 "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(FormatLogLine(c.time, c.bytes, c.direction), QString::fromLatin1(c.expected));
    }
}

class ProtocolFormTest : public ::testing::Test {
protected:
    TProtocolForm form;
    // Ten bytes shared by the form tests; fromHex passes over the space inside the hex text.
    const QByteArray frame = QByteArray::fromHex("0004000000002600 1FAB");
};

TEST_F(ProtocolFormTest, WindowAsDesigned)
{
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Протокол работы"));
    // 696 by 387 is the designed size the form opens at.
    EXPECT_EQ(form.size(), QSize(696, 387));
    EXPECT_EQ(form.CheckBox1->text(), QStringLiteral("протокол обмена в LOG"));
    EXPECT_TRUE(form.CheckBox1->isChecked());
    EXPECT_EQ(form.BitBtn1->text(), QStringLiteral("Очистить"));
    // The dump lines up in columns: what the user sees is monospaced, whatever Qt says of the
    // font's pitch (Noto Sans Mono is not flagged fixed-pitch).
    const QFontMetricsF log(form.Memo1->font());
    EXPECT_DOUBLE_EQ(log.horizontalAdvance(QLatin1Char('i')), log.horizontalAdvance(QLatin1Char('W')));
    EXPECT_DOUBLE_EQ(log.horizontalAdvance(QStringLiteral("00 ")), log.horizontalAdvance(QStringLiteral("FF ")));
    // Lookups by object name must find the same widget the CheckBox1 member points to.
    EXPECT_EQ(form.findChild<QCheckBox *>(QStringLiteral("CheckBox1")), form.CheckBox1);

    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // At the designed width and a wider one, the clear button's left edge stays at width − 112
    // (788 for 900), so it follows the right edge; qWaitFor lets the layout catch up before the
    // position is compared.
    for (const int width : {696, 900}) {
        form.resize(width, 400);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return form.BitBtn1->mapTo(&form, QPoint(0, 0)).x() == form.width() - 112; }, 5000));
        EXPECT_EQ(form.BitBtn1->mapTo(&form, QPoint(0, 0)).x(), form.width() - 112);
    }
}

TEST_F(ProtocolFormTest, LogsOnlyWhileShownAndTicked)
{
    // Logged before the form is shown, so this frame must not appear.
    form.LogFrame(frame, LogDirection::Sent);  // hidden
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_TRUE(form.logText().isEmpty());

    form.CheckBox1->setChecked(false);
    form.LogFrame(frame, LogDirection::Sent);
    EXPECT_TRUE(form.logText().isEmpty());

    form.CheckBox1->setChecked(true);
    // An empty frame adds no line, so only the next two calls count.
    form.LogFrame(QByteArray(), LogDirection::Received);  // nothing to show
    form.LogFrame(frame, LogDirection::Sent);
    form.LogFrame(QByteArray::fromHex("0004"), LogDirection::Received);
    // Splitting on '\n' gives exactly two parts, so the text holds the sent line then the received
    // line with no trailing newline.
    const QStringList lines = form.logText().split(u'\n');
    ASSERT_EQ(lines.size(), 2);
    const QRegularExpression time(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d"));
    EXPECT_TRUE(time.match(lines[0]).hasMatch()) << lines[0].toStdString();
    // mid(12) skips the 12-character time stamp such as "10:15:00.007", leaving the direction sign
    // and the bytes.
    EXPECT_EQ(lines[0].mid(12), QStringLiteral(" < 00 04 00 00 00 00 26 00 1F AB "));
    EXPECT_EQ(lines[1].mid(12), QStringLiteral(" > 00 04 "));

    form.hide();
    form.LogFrame(frame, LogDirection::Sent);
    // Once hidden, the form keeps its two lines and gains none.
    EXPECT_EQ(form.logText().split(u'\n').size(), 2);
}

TEST_F(ProtocolFormTest, ClearEmptiesTheLog)
{
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.LogFrame(frame, LogDirection::Sent);
    ASSERT_FALSE(form.logText().isEmpty());
    // The button is clicked rather than a slot called, so this also checks that the button is
    // wired to clearing.
    QTest::mouseClick(form.BitBtn1, Qt::LeftButton);
    EXPECT_TRUE(form.logText().isEmpty());
    form.LogFrame(frame, LogDirection::Received);
    // After clearing, the next frame starts a fresh log of a single line.
    EXPECT_EQ(form.logText().split(u'\n').size(), 1);
}

} // namespace
