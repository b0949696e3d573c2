/*
 * Checks how RouteTable finds the default gateway in a routing table file and how it turns a
 * 32-bit number into a dotted address. Each parameterized case is written to a temporary file
 * below a common heading, and DefaultGateway reads it back by path. Separate tests cover paths
 * that can't be read and the byte order of LongToIP.
 */
#include "router/RouteTable.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QTemporaryDir>

namespace {

constexpr const char* kHeading =
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";

// The name becomes part of the GoogleTest name, so it must be unique and hold only letters and
// digits.
struct TableCase {
    const char* name;
    QByteArray rows; // below the heading
    const char* gateway;
};

class RouteTableFiles : public ::testing::TestWithParam<TableCase> {};

// In the malformed case the good row comes first. Since the last default route wins, a bad row
// that was accepted would replace 192.168.0.1. Some bad fields, such as "0x000000" and "+200A8C0",
// have the right length of eight, so checking the length alone is not enough.
TEST_P(RouteTableFiles, GatewayIsTheNextHopOfTheLastDefaultRoute) {
    QTemporaryDir dir;
    const QString path = dir.filePath("route");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(kHeading + GetParam().rows);
    // Closing flushes the buffered rows; without it DefaultGateway could open a file that is still
    // empty.
    file.close();
    // For several default routes the last gateway is 8A00000A: read from the lowest byte, 0A 00 00
    // 8A gives 10.0.0.138.
    EXPECT_EQ(RouteTable::DefaultGateway(path), QString(GetParam().gateway));
}

// Rows as the kernel writes them: addresses are eight hex digits whose lowest
// byte is the first byte of the address (0100A8C0 is 192.168.0.1).
INSTANTIATE_TEST_SUITE_P(
    Cases, RouteTableFiles,
    ::testing::Values(TableCase{"OneDefaultRoute",
                                "eth0\t0000A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n"
                                "eth0\t00000000\t0100A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n",
                                "192.168.0.1"},
                      TableCase{"NoDefaultRoute",
                                "eth0\t0000A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n"
                                "eth0\t000010AC\t0100A8C0\t0003\t0\t0\t0\t0000FFFF\t0\t0\t0\n",
                                ""},
                      TableCase{"HeadingOnly", "", ""},
                      TableCase{"SeveralDefaultRoutesTheLastWins",
                                "eth0\t00000000\t0100A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
                                "wlan0\t00000000\t8A00000A\t0003\t0\t0\t600\t00000000\t0\t0\t0\n"
                                "eth0\t0000A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n",
                                "10.0.0.138"},
                      TableCase{"HighBytesAreUnsigned",
                                "eth0\t00000000\tFE01A8C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n",
                                "192.168.1.254"},
                      TableCase{"DefaultRouteWithoutNextHop",
                                "ppp0\t00000000\t00000000\t0001\t0\t0\t0\t00000000\t0\t0\t0\n",
                                "0.0.0.0"},
                      TableCase{"MalformedLinesAreSkipped",
                                "eth0\t00000000\t0100A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
                                "\n"
                                "garbage\n"
                                "eth0 00000000\n"
                                "eth0\t00000000\t0200A8C\t0003\n"
                                "eth0\t00000000\t0200A8CG\t0003\n"
                                "eth0\t0x000000\t0200A8C0\t0003\n"
                                "eth0\t00000000\t+200A8C0\t0003\n"
                                "eth0\t00000000\t0200A8C00\t0003\n",
                                "192.168.0.1"},
                      TableCase{"SpacesAndNoLineEndAtTheEnd", "  eth0   00000000   0100A8C0  0003",
                                "192.168.0.1"}),
    [](const auto& info) { return std::string(info.param.name); });

// The second path is a directory, which exists but can't be opened as a file. Both give the empty
// string, just as a table without a default route does.
TEST(RouteTable, AFileThatCannotBeReadHasNoGateway) {
    QTemporaryDir dir;
    EXPECT_EQ(RouteTable::DefaultGateway(dir.filePath("missing")), "");
    EXPECT_EQ(RouteTable::DefaultGateway(dir.path()), "");
}

// 0x0100007F splits into 7F, 00, 00, 01 from the lowest byte, hence 127.0.0.1. The all-ones value
// checks that the top byte comes out as 255 and not as a negative number.
TEST(RouteTable, LongToIPWritesTheLowestByteFirst) {
    EXPECT_EQ(RouteTable::LongToIP(0), "0.0.0.0");
    EXPECT_EQ(RouteTable::LongToIP(0x0100007F), "127.0.0.1");
    EXPECT_EQ(RouteTable::LongToIP(0xFFFFFFFF), "255.255.255.255");
}

} // namespace
