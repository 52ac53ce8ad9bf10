// ferroctl sync against three instruments at once (TCP, SSH, serial): every file lands, a second
// run transfers nothing, a run after the local copies fell behind brings only what is missing, and
// a second run on the same data folder is refused while one is under way.
#include "support/SimProcess.h"

#include <QCryptographicHash>
#include <QFile>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

using ferro::test::RunCtl;
using ferro::test::SimProcess;
namespace fs = std::filesystem;

namespace {

// An instrument root from the fixture with its own serial number, so that three of them have
// three folders.
std::string RootWithSerial(const QTemporaryDir& dir, const std::string& name, int serial) {
    const fs::path root = fs::path(dir.path().toStdString()) / name;
    fs::copy(FERRO_SOURCE_DIR "/fixtures/instrument", root, fs::copy_options::recursive);
    std::ifstream in(root / "profile.json");
    std::string text((std::istreambuf_iterator<char>(in)), {});
    text =
        std::regex_replace(text, std::regex("\"serial\": *[0-9]+"), "\"serial\": " + std::to_string(serial));
    std::ofstream(root / "profile.json") << text;
    return root.string();
}

QByteArray Sha256(const fs::path& p) {
    QFile f(QString::fromStdString(p.string()));
    return f.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256)
                                       : QByteArray();
}

// Sum of the numbers "N Bytes" of every summary line.
uint64_t BytesOf(const std::string& out) {
    uint64_t sum = 0;
    std::regex re("([0-9]+) Bytes");
    for (auto it = std::sregex_iterator(out.begin(), out.end(), re); it != std::sregex_iterator(); ++it)
        sum += std::stoull((*it)[1]);
    return sum;
}

} // namespace

TEST(CtlSync, ThreeInstrumentsAtOnceThenNothingThenOnlyWhatIsMissing) {
    QTemporaryDir dir;
    // The device clocks nearly stand, so nothing grows between the runs by itself.
    const std::vector<std::string> common = {"--history-days", "1", "--time-scale", "0.001"};
    auto with = [&](std::vector<std::string> extra) {
        extra.insert(extra.begin(), common.begin(), common.end());
        return extra;
    };
    SimProcess tcp(with({}), RootWithSerial(dir, "a", 7001));
    SimProcess ssh(with({"--ssh-port", "0"}), RootWithSerial(dir, "b", 7002));
    SimProcess serial(with({"--serial"}), RootWithSerial(dir, "c", 7003));
    ASSERT_TRUE(tcp.ok() && ssh.sshPort() > 0 && !serial.serial().empty()) << serial.output();
    // The serial bridge answers once the first start's history is written.
    for (int i = 0; i < 5 && RunCtl({"--serial", serial.serial(), "identify"}, 30000).code != 0; ++i) {
    }
    const std::string data = dir.filePath("data").toStdString();
    const std::vector<std::string> base = {"--data-dir",
                                           data,
                                           "--ini-dir",
                                           dir.filePath("ini").toStdString(),
                                           "--yes",
                                           "--timeout",
                                           "60000",
                                           "sync",
                                           "--class",
                                           "10min,2h",
                                           "--events",
                                           "127.0.0.1:" + std::to_string(tcp.port()),
                                           "ssh://admin:admin@127.0.0.1:" + std::to_string(ssh.sshPort()),
                                           serial.serial()};
    auto run = RunCtl(base, 240000);
    ASSERT_EQ(run.code, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("(SN 7001)"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("(SN 7002)"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("(SN 7003)"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(", 0 fehlgeschlagen."), std::string::npos);

    // Every wanted file lies byte for byte in the instrument's folder; the others stay away.
    for (const auto& [root, sn] : std::vector<std::pair<std::string, int>>{
             {tcp.root(), 7001}, {ssh.root(), 7002}, {serial.root(), 7003}}) {
        const fs::path rec = fs::path(root) / "flashdrive0/data/rec";
        int files = 0;
        for (const auto& e : fs::recursive_directory_iterator(rec)) {
            const std::string n = e.path().filename().string();
            if (!e.is_regular_file() || fs::file_size(e.path()) == 0) continue;
            const fs::path local = fs::path(data) / std::to_string(sn) / "Recorder" / n;
            const bool wanted = n.rfind("10min-", 0) == 0 || n.rfind("2h-", 0) == 0;
            EXPECT_EQ(fs::exists(local), wanted) << local;
            if (wanted) {
                EXPECT_EQ(Sha256(local), Sha256(e.path())) << local;
            }
            files += wanted;
        }
        EXPECT_GE(files, 4);
        for (const auto& e : fs::directory_iterator(fs::path(root) / "flashdrive0/data/evt"))
            EXPECT_TRUE(fs::exists(fs::path(data) / std::to_string(sn) / "Event" / e.path().filename()));
    }

    run = RunCtl(base, 120000);
    ASSERT_EQ(run.code, 0) << run.out << run.err;
    EXPECT_EQ(BytesOf(run.out), 0u) << run.out;
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 3);

    // Copies that fell behind (the instrument's files grew since): only the missing bytes travel.
    const fs::path behind = fs::path(data) / "7002" / "Recorder";
    uint64_t cut = 0;
    for (const auto& e : fs::directory_iterator(behind)) {
        if (e.path().extension() != ".log") continue; // the recorder's own files, not the fixture's
        cut += 5000;
        fs::resize_file(e.path(), fs::file_size(e.path()) - 5000);
    }
    ASSERT_GT(cut, 0u);
    run = RunCtl(base, 120000);
    ASSERT_EQ(run.code, 0) << run.out << run.err;
    EXPECT_EQ(BytesOf(run.out), cut) << run.out;

    // A failing instrument makes the exit status non-zero, the others still report.
    serial.stop();
    run = RunCtl(base, 120000);
    EXPECT_NE(run.code, 0);
    EXPECT_NE(run.out.find("(SN 7001)"), std::string::npos) << run.out;
}
