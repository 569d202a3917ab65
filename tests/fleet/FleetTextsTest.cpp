// The texts of many panels: the panels file, the database address without its password, a
// store row as the database takes it.
#include "base/DbAddress.h"
#include "fleet/PanelsFile.h"
#include "fleet/PushRow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

using namespace zef;

TEST(PanelsFile, LinesBecomeLinkOptions)
{
    // This text covers a comment line, a blank line, a trailing comment, a leading tab, a broker
    // with a panel id and a Modbus address, a serial link with a Modbus address, and a bracketed
    // IPv6 host.
    const QString text = QStringLiteral("# boiler houses\n"
                                        "\n"
                                        "north tcp 10.0.0.5:10001     # the roof\n"
                                        "  south\tbroker broker.local:10002 17 3\n"
                                        "east serial /dev/ttyUSB0 9600 5\n"
                                        "west tcp [::1]:502\n");
    QList<FleetPanel> panels;
    QString error;
    ASSERT_TRUE(ParsePanelsFile(text, &panels, &error)) << qPrintable(error);
    ASSERT_EQ(panels.size(), 4);
    const QList<QPair<int, QStringList>> expected = {
        {3, {"--link", "tcp", "--host", "10.0.0.5", "--tcp-port", "10001"}},
        {4, {"--link", "broker", "--broker-host", "broker.local", "--broker-port", "10002", "--panel-id", "17",
             "--modbus-addr", "3"}},
        {5, {"--link", "serial", "--port", "/dev/ttyUSB0", "--baud", "9600", "--modbus-addr", "5"}},
        {6, {"--link", "tcp", "--host", "::1", "--tcp-port", "502"}},
    };
    const QStringList names = {"north", "south", "east", "west"};
    for (qsizetype i = 0; i < panels.size(); ++i) {
        EXPECT_EQ(panels[i].name, names[i]);
        EXPECT_EQ(panels[i].line, expected[i].first);
        EXPECT_EQ(panels[i].linkArgs, expected[i].second) << qPrintable(panels[i].linkArgs.join(u' '));
    }
}

TEST(PanelsFile, BadLineIsNamedWithItsNumberAndReason)
{
    struct Case {
        const char *text;
        const char *says;
    };
    // Every message starts with "строка N" for the 1-based line, except the empty-file case, which
    // has no line to name. Ports 0 and 65536 fall outside 1–65535, 256 is above the Modbus address
    // range, and a tcp link given two extra numbers is refused.
    const Case cases[] = {
        {"a tcp h:1\nb modem h:1\n", "строка 2: связь modem неизвестна"},
        {"a tcp h:0\n", "строка 1: h:0: нужно АДРЕС:ПОРТ"},
        {"a tcp h:65536\n", "строка 1: h:65536"},
        {"a tcp h\n", "строка 1: h: нужно АДРЕС:ПОРТ"},
        {"a tcp h:1 256\n", "строка 1: адрес Modbus 256"},
        {"a serial /dev/ttyS0 1234\n", "строка 1: скорость 1234"},
        {"a broker h:1 x\n", "строка 1: номер панели x"},
        {"a broker h:1\n", "строка 1: нужно ИМЯ broker"},
        {"a tcp h:1\n# c\na tcp h:2\n", "строка 3: панель a уже названа выше"},
        {"x/y tcp h:1\n", "строка 1: имя x/y не годится"},
        {".. tcp h:1\n", "строка 1: имя .. не годится"},
        {". tcp h:1\n", "строка 1: имя . не годится"},
        {"a\n", "строка 1: не указана связь"},
        {"a tcp h:1 2 3\n", "строка 1: нужно ИМЯ tcp"},
        {"# nothing\n\n", "в файле нет ни одной панели"},
    };
    for (const Case &c : cases) {
        QList<FleetPanel> panels;
        QString error;
        EXPECT_FALSE(ParsePanelsFile(QString::fromUtf8(c.text), &panels, &error)) << c.text;
        EXPECT_TRUE(error.startsWith(QString::fromUtf8(c.says))) << c.text << " -> " << qPrintable(error);
        // On failure the list stays empty, so no panel from the lines before the bad one is kept.
        EXPECT_TRUE(panels.isEmpty());
    }
}

TEST(DbAddress, PasswordIsFoundAndLeftOut)
{
    struct Case {
        const char *address;
        bool hasPassword;
        const char *safe;
    };
    // The cases cover a password containing a colon, a percent-encoded password, a password=
    // parameter first or last in the query, an IPv6 host, and the keyword form with a quoted
    // password containing a space.
    const Case cases[] = {
        {"postgresql://zef@db.local:5432/heat", false, "postgresql://zef@db.local:5432/heat"},
        {"postgresql://zef:pa:ss@db.local:5432/heat", true, "postgresql://zef@db.local:5432/heat"},
        {"postgres://zef:p%40ss@db/heat?sslmode=require", true, "postgres://zef@db/heat?sslmode=require"},
        {"postgresql://db/heat?password=xyz&sslmode=require", true, "postgresql://db/heat?sslmode=require"},
        {"postgresql://db/heat?sslmode=require&password=xyz", true, "postgresql://db/heat?sslmode=require"},
        {"postgresql://[::1]:5432/heat", false, "postgresql://[::1]:5432/heat"},
        {"host=db user=zef password='a b' dbname=heat", true, "host=db user=zef dbname=heat"},
        {"host=db user=zef dbname=heat", false, "host=db user=zef dbname=heat"},
    };
    for (const Case &c : cases) {
        const QString address = QString::fromUtf8(c.address);
        EXPECT_EQ(DbAddressHasPassword(address), c.hasPassword) << c.address;
        EXPECT_EQ(DbAddressWithoutPassword(address), QString::fromUtf8(c.safe)) << c.address;
        // After the password is removed, the address must no longer be found to carry one.
        EXPECT_FALSE(DbAddressHasPassword(DbAddressWithoutPassword(address))) << c.address;
    }
}

TEST(PushRow, DoublesAreWrittenToComeBackBitForBit)
{
    // The values include -0, the smallest subnormal, the largest double, and 9007199254740993.0,
    // which as a double is 2^53. Each text must parse back to the very same bits.
    const double values[] = {0.1, -0.0, 1.0 / 3.0, 1e-300, 4.9406564584124654e-324,
                             std::numeric_limits<double>::max(), -123456.789, 9007199254740993.0};
    for (double v : values) {
        const QByteArray text = DoubleText(v);
        const double back = std::strtod(text.constData(), nullptr);
        EXPECT_EQ(std::memcmp(&back, &v, sizeof v), 0) << text.constData();
    }
    // NaN and the infinities are spelled as PostgreSQL float8 input accepts them.
    EXPECT_EQ(DoubleText(std::numeric_limits<double>::quiet_NaN()), "NaN");
    EXPECT_EQ(DoubleText(std::numeric_limits<double>::infinity()), "Infinity");
    EXPECT_EQ(DoubleText(-std::numeric_limits<double>::infinity()), "-Infinity");
    EXPECT_EQ(DoubleText(-0.0), "-0");
}

TEST(PushRow, ValueKeyIsTheStoresSameRecord)
{
    std::array<double, 14> a{};
    a[0] = 1.5;
    a[3] = std::numeric_limits<double>::quiet_NaN();
    std::array<double, 14> b = a;
    // The key treats -0 and 0 as one value and every NaN as one value, as the store does, so these
    // rows collide.
    b[1] = -0.0;                                       // -0 is the same value as 0
    b[3] = -std::numeric_limits<double>::quiet_NaN();  // any NaN is the same value
    EXPECT_EQ(ValueKeyBytes(a), ValueKeyBytes(b));
    // The key is 14 doubles of 8 bytes each, 112 bytes in all.
    EXPECT_EQ(ValueKeyBytes(a).size(), 112);
    std::array<double, 14> c = a;
    c[13] = 1e-320;
    // A subnormal as small as 1e-320 still changes the key, so tiny nonzero values are not merged
    // with 0.
    EXPECT_NE(ValueKeyBytes(a), ValueKeyBytes(c));
}

TEST(PushRow, CopyLineAndValuesTuple)
{
    PushRow row;
    row.meterSerial = 0xFFFFFFF0u;  // stored as a negative 32-bit number, pushed as itself
    row.kind = 2;
    row.dateMs = 0.0;
    row.flags = 3;
    row.values[0] = -0.0;
    row.values[1] = std::numeric_limits<double>::quiet_NaN();
    QByteArray line;
    // With std::nullopt for the id, the first cell is \N, which COPY reads as null.
    AppendCopyLine(line, row, std::nullopt);
    const QList<QByteArray> cells = line.chopped(1).split('\t');
    // There are 20 cells: id, serial, kind, time, flags, key and the 14 values.
    ASSERT_EQ(cells.size(), 20);
    EXPECT_EQ(cells[0], "\\N");
    EXPECT_EQ(cells[1], "4294967280");
    EXPECT_EQ(cells[2], "2");
    // A store time of 0 ms is sent as the timestamp -infinity.
    EXPECT_EQ(cells[3], "-infinity");
    EXPECT_EQ(cells[4], "3");
    EXPECT_EQ(cells[5].left(4), "\\\\x0");
    // The cell holds an escaped \\x prefix of 3 characters plus 224 hex digits for the 112 key
    // bytes.
    EXPECT_EQ(cells[5].size(), 3 + 224);
    // Unlike the key, the pushed value keeps -0 as it is.
    EXPECT_EQ(cells[6], "-0");
    EXPECT_EQ(cells[7], "NaN");
    EXPECT_TRUE(line.endsWith('\n'));

    QByteArray tuple;
    AppendValuesTuple(tuple, row, 77u);
    EXPECT_TRUE(tuple.startsWith("(77,4294967280,2,'-infinity'::timestamp,3,'\\x0")) << tuple.constData();
    // values[13] was left at 0 and is the last column, sent as a float8 literal.
    EXPECT_TRUE(tuple.endsWith(",'0'::float8)")) << tuple.constData();
    // A list of 20 columns has 19 commas.
    EXPECT_EQ(PushColumnList().count(','), 19);
}
