// What counts as the answer to a request: the simulated panel's real answers pass, and each
// single fault of length, echo, address, count or check is refused.
#include "link/AnswerRule.h"
#include "link/Bytes.h"
#include "link/Frames.h"
#include "sim/PanelSimulator.h"

#include <gtest/gtest.h>

#include <functional>

using namespace zef;

namespace {

QByteArray Hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// A copy of `answer` changed by `change`, with its CRC made good again when `recheck`.
QByteArray Changed(QByteArray answer, const std::function<void(QByteArray &)> &change, bool recheck)
{
    change(answer);
    if (recheck) {
        answer.chop(2);
        answer += Crc16(answer);
    }
    return answer;
}

class AnswerRuleTest : public ::testing::Test {
protected:
    sim::PanelSimulator panel{sim::DefaultScenario(3), 3};

    QByteArray ask(const QByteArray &request)
    {
        QByteArray answer;
        EXPECT_TRUE(panel.handleFrame(request, answer)) << request.toHex().toStdString();
        return answer;
    }
};

} // namespace

TEST_F(AnswerRuleTest, PanelReadAnswer)
{
    const QByteArray good = ask(PanelReadRequest(0, FnRead, 0, 130));
    const AnswerRule rule = PanelReadAnswer(0, FnRead, 130);
    EXPECT_EQ(rule.length, 136);
    EXPECT_TRUE(rule.accept(good));
    const struct {
        const char *what;
        QByteArray answer;
    } refused[] = {
        {"one byte short", good.chopped(1)},
        {"one byte long", good + Hex("00")},
        {"bad CRC", Changed(good, [](QByteArray &a) { a[40] = char(a[40] ^ 0x10); }, false)},
        {"another slave", Changed(good, [](QByteArray &a) { a[0] = 1; }, true)},
        {"another function", Changed(good, [](QByteArray &a) { a[1] = FnReadInfo; }, true)},
        {"exception", Changed(good, [](QByteArray &a) { a[1] = char(0x83); }, true)},
        {"another byte count", Changed(good, [](QByteArray &a) { a[2] = char(129); }, true)},
        {"empty", QByteArray()},
    };
    for (const auto &c : refused)
        EXPECT_FALSE(rule.accept(c.answer)) << c.what;
    // The state read of function 4.
    EXPECT_TRUE(PanelReadAnswer(0, FnReadInfo, 38).accept(ask(PanelReadRequest(0, FnReadInfo, 0, 38))));
}

TEST_F(AnswerRuleTest, PanelWriteAnswerEchoesWhatItCarries)
{
    // The panel repeats the request's header (10 bytes); another panel may answer shorter. The
    // slave, 16 and the CRC are required at any length, the address and the length echo where
    // the answer carries them. The length is learned, not fixed.
    const QByteArray request = PanelWriteRequest(0, 0x800, QByteArray(1, 0x10));
    const QByteArray good = ask(request);
    ASSERT_EQ(good.size(), kPanelWriteAnswerSize);
    EXPECT_EQ(good.first(8), request.first(8));

    const AnswerRule rule = PanelWriteAnswer(0, 0x800, 1);
    EXPECT_EQ(rule.length, 0);
    EXPECT_FALSE(rule.learnKey.isEmpty());
    const QByteArray shortEcho = Hex("00 10") + Crc16(Hex("00 10"));
    EXPECT_TRUE(rule.accept(shortEcho)) << "slave, function and CRC only";
    EXPECT_TRUE(rule.accept(good));
    EXPECT_TRUE(PanelWriteAnswer(0).accept(good));
    const struct {
        const char *what;
        QByteArray answer;
        bool slaveOnlyAccepts;  // what the rule without address and length makes of it
    } cases[] = {
        {"another address", Changed(good, [](QByteArray &a) { a[2] = 0x01; }, true), true},
        {"another length", Changed(good, [](QByteArray &a) { a[6] = 2; }, true), true},
        {"another slave", Changed(good, [](QByteArray &a) { a[0] = 5; }, true), false},
        {"a read's function", Changed(good, [](QByteArray &a) { a[1] = FnRead; }, true), false},
        {"bad CRC", Changed(good, [](QByteArray &a) { a[9] = char(a[9] ^ 1); }, false), false},
        {"Modbus-style 8 bytes", Hex("00 10 00 08 00 01") + Crc16(Hex("00 10 00 08 00 01")), true},
        {"function only, no CRC", Hex("00 10"), false},
    };
    for (const auto &c : cases) {
        EXPECT_FALSE(rule.accept(c.answer)) << c.what;
        EXPECT_EQ(PanelWriteAnswer(0).accept(c.answer), c.slaveOnlyAccepts) << c.what;
    }
}

TEST_F(AnswerRuleTest, MeterAnswerCarriesTheSerialTheEchoAndAGoodCheck)
{
    const quint32 serial = panel.meters().first().serial();
    const QByteArray good = ask(MeterRequest(serial, 0));
    ASSERT_EQ(good.size(), 32);
    const AnswerRule rule = MeterAnswer(serial, 0, 32, 32);
    EXPECT_EQ(rule.length, 32);
    EXPECT_TRUE(rule.accept(good));
    auto recheck = [](QByteArray a) {
        a.chop(2);
        return a + XorSumCheck(a);
    };
    QByteArray otherSerial = good;
    otherSerial[0] = char(otherSerial[0] ^ 1);
    QByteArray otherEcho = good;
    otherEcho[4] = 0x44;
    QByteArray badCheck = good;
    badCheck[20] = char(badCheck[20] ^ 0x08);
    const struct {
        const char *what;
        QByteArray answer;
    } refused[] = {
        {"another meter", recheck(otherSerial)},
        {"another command", recheck(otherEcho)},
        {"bad check", badCheck},
        {"one byte short", recheck(good.chopped(1))},
        {"too short to hold anything", good.first(6)},
    };
    for (const auto &c : refused)
        EXPECT_FALSE(rule.accept(c.answer)) << c.what;
    // Without a length the same checks hold at any length.
    const AnswerRule open = MeterAnswer(serial, 0, 0, 7);
    EXPECT_EQ(open.length, 0);
    EXPECT_TRUE(open.accept(good));
    EXPECT_TRUE(open.accept(recheck(good.chopped(2) + Hex("00 00 00 00"))));
    EXPECT_FALSE(open.accept(recheck(otherSerial)));
}

TEST_F(AnswerRuleTest, ARequestsOwnFormGivesItsRule)
{
    const quint32 serial = panel.meters().first().serial();
    const struct {
        const char *what;
        QByteArray request;
        int length;
    } cases[] = {
        {"panel read", PanelReadRequest(0, FnRead, 0x1000, 512), 518},
        {"state read", PanelReadRequest(0, FnReadInfo, 0, 38), 44},
        {"panel write", PanelWriteRequest(0, 0x800, QByteArray(1, 0x10)), 0},
        {"meter command", MeterRequest(serial, 0), 0},
    };
    for (const auto &c : cases) {
        const AnswerRule rule = AnswerRuleFor(c.request);
        EXPECT_EQ(rule.length, c.length) << c.what;
        EXPECT_TRUE(rule.accept(ask(c.request))) << c.what;
        EXPECT_FALSE(rule.accept(Hex("00 03 00"))) << c.what;
    }
    // Bytes of neither form (a damaged frame, a frame of another protocol) take any answer.
    QByteArray damaged = PanelReadRequest(0, FnRead, 0, 130);
    damaged[9] = char(damaged[9] ^ 1);
    for (const QByteArray &other : {Hex("01"), damaged}) {
        const AnswerRule rule = AnswerRuleFor(other);
        EXPECT_EQ(rule.length, 0);
        EXPECT_TRUE(rule.accept(Hex("AB CD")));
    }
}

// Bytes a rule refuses that are its request's whole answer, damaged, or the panel's exception
// answer: the device has answered and sends nothing more for the try. Bytes cut short are not
// (the rest may still come).
TEST(AnswerForms, WhichRefusedBytesAreTheRequestsOwnDamagedAnswer)
{
    QByteArray good = Hex("00 03 04 00 11 22 33 44");
    good += Crc16(good);
    QByteArray flipped = good;
    flipped[6] = char(flipped[6] ^ 0x10);
    QByteArray exception = Hex("00 83 02");
    exception += Crc16(exception);
    QByteArray write = Hex("00 10 00 08 00 00 01 00");
    write += Crc16(write);
    QByteArray meter = MeterRequest(0x12345, 0x08).left(5) + QByteArray(9, 0);
    meter += XorSumCheck(meter);
    QByteArray meterFlipped = meter;
    meterFlipped[8] = char(meterFlipped[8] ^ 0x01);
    const struct {
        const char *what;
        AnswerRule rule;
        QByteArray bytes;
        bool resembles;
    } cases[] = {
        {"a page, a byte flipped", PanelReadAnswer(0, FnRead, 4), flipped, true},
        {"a page cut short", PanelReadAnswer(0, FnRead, 4), good.chopped(3), false},
        {"only the start of a page", PanelReadAnswer(0, FnRead, 4), good.first(3), false},
        {"the panel's exception answer", PanelReadAnswer(0, FnRead, 4), exception, true},
        {"another slave's page", PanelReadAnswer(1, FnRead, 4), flipped, false},
        {"another byte count", PanelReadAnswer(0, FnRead, 8), flipped, false},
        {"longer than the answer", PanelReadAnswer(0, FnRead, 4), good + Hex("00"), false},
        {"stray bytes", PanelReadAnswer(0, FnRead, 4), Hex("FF FF FF"), false},
        {"a write's echo, damaged", PanelWriteAnswer(0, 0x800, 1), write.chopped(1) + Hex("00"), true},
        {"a write's echo cut short", PanelWriteAnswer(0, 0x800, 1), write.chopped(1), false},
        {"a write's echo of another slave", PanelWriteAnswer(1), write, false},
        {"a meter's answer that does not check", MeterAnswer(0x12345, 0x08, 0, 16), meterFlipped, true},
        {"another meter's answer", MeterAnswer(0x12346, 0x08, 0, 16), meterFlipped, false},
        {"another command's answer", MeterAnswer(0x12345, 0x09, 0, 17), meterFlipped, false},
    };
    for (const auto &c : cases) {
        EXPECT_FALSE(c.rule.accept(c.bytes)) << c.what;
        ASSERT_TRUE(c.rule.resembles) << c.what;
        EXPECT_EQ(c.rule.resembles(c.bytes), c.resembles) << c.what;
    }
    // A meter that sends no valid check is served when the same bytes come twice.
    EXPECT_TRUE(MeterAnswer(0x12345, 0x08, 0, 16).sameTwiceTakes);
    EXPECT_FALSE(PanelReadAnswer(0, FnRead, 4).sameTwiceTakes);
    EXPECT_TRUE(PanelReadAnswer(0, FnRead, 4).accept(good));
}
