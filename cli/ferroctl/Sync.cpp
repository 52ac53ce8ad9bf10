// ferroctl sync: every file of one or many instruments that is new or has grown, into the data
// folder, resuming where a local copy stops; one summary line per instrument. Made to run from
// cron or a systemd timer: one run per data folder at a time, and several instruments at once,
// each in a process of its own.
#include "Commands.h"

#include "data/LocalCopy.h"
#include "foundation/Format.h"

#include <QCoreApplication>
#include <QProcess>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <set>
#include <sstream>
#include <sys/file.h>
#include <unistd.h>

namespace ferroctl {

namespace fs = std::filesystem;

namespace {

constexpr const char* CChildMark = "FERROCTL_SYNC_CHILD";

struct SyncArgs {
    std::vector<std::string> instruments;
    std::set<std::string> classes; // empty: every class
    bool events = false;
    long deadlineS = 0; // per file; 0: none
};

bool ParseSyncArgs(const CliOptions& opt, SyncArgs& out, std::string& error) {
    std::vector<std::string> rest = opt.args;
    if (!TakeDeadline(rest, out.deadlineS)) return false;
    for (size_t i = 0; i < rest.size(); ++i) {
        const std::string& a = rest[i];
        if (a == "--events") {
            out.events = true;
        } else if (a == "--class") {
            if (i + 1 >= rest.size()) {
                error = "--class erwartet eine Liste von Klassen (10min,2h,...).";
                return false;
            }
            std::stringstream s(rest[++i]);
            std::string c;
            while (std::getline(s, c, ','))
                if (!c.empty()) out.classes.insert(c);
        } else if (!a.empty() && a[0] == '-' && a.rfind("--", 0) == 0) {
            error = "Unbekannte Option: " + a;
            return false;
        } else {
            out.instruments.push_back(a);
        }
    }
    return true;
}

// HOST:PORT, ssh://USER:PASSWORD@HOST:PORT or a serial device path.
bool ParseInstrument(const std::string& text, ferro::TConnectionRec& rec, std::string& error) {
    std::string rest = text;
    if (!text.empty() && text[0] == '/') {
        rec.Transport = ferro::TTransport::Serial;
        rec.SerialDevice = text;
        return true;
    }
    rec.Transport = ferro::TTransport::Tcp;
    if (rest.rfind("ssh://", 0) == 0) {
        rest = rest.substr(6);
        const size_t at = rest.rfind('@');
        if (at == std::string::npos) {
            error = "Benutzer fehlt in " + text + " (ssh://BENUTZER:PASSWORT@HOST:PORT)";
            return false;
        }
        const std::string cred = rest.substr(0, at);
        rest = rest.substr(at + 1);
        const size_t colon = cred.find(':');
        rec.SshUser = cred.substr(0, colon);
        if (colon != std::string::npos) rec.SshPassword = cred.substr(colon + 1);
        rec.Transport = ferro::TTransport::Ssh;
    }
    const size_t colon = rest.rfind(':');
    char* end = nullptr;
    const long port = colon == std::string::npos ? 0 : std::strtol(rest.c_str() + colon + 1, &end, 10);
    if (colon == std::string::npos || colon == 0 || *end || port < 1 || port > 65535) {
        error = "Ungültige Geräteangabe: " + text +
                " (HOST:PORT, ssh://BENUTZER:PASSWORT@HOST:PORT oder "
                "serielles Gerät)";
        return false;
    }
    rec.Address = rest.substr(0, colon);
    rec.Port = int(port);
    return true;
}

bool Wanted(const ferro::TListingEntry& e, const SyncArgs& args) {
    if (args.classes.empty()) return true;
    return args.classes.count(e.Class) > 0;
}

// One instrument in this process; prints its summary line.
int SyncOne(const CliOptions& opt, const SyncArgs& args) {
    const std::string who = opt.link.Where();
    auto session = OpenSession(opt, true);
    if (!session) {
        std::printf("%s: keine Verbindung.\n", who.c_str());
        return 1;
    }
    ferro::TComUnit& l = session->Link();
    int fetched = 0, current = 0, failed = 0;
    unsigned long long bytes = 0;
    std::string why;
    for (bool events : {false, true}) {
        // A line given up at a deadline leaves the events to the next run.
        if (events && (!args.events || !l.IsConnected())) break;
        std::vector<ferro::TListingEntry> list;
        if (!FetchListing(*session, events, list)) {
            why = " Die Liste ist nicht angekommen.";
            ++failed;
            break;
        }
        const std::string folder = events ? l.FEvtDir : l.FRecDir;
        std::error_code ec;
        fs::create_directories(folder, ec);
        for (const auto& e : list) {
            if ((!events && !Wanted(e, args)) || e.Size == 0) continue;
            ferro::TLocalCopy c = ferro::CheckLocalCopy(e.Name, e.Size, !events, l.FRecDir, l.FEvtDir);
            if (c.Complete) {
                ++current;
                continue;
            }
            if (!l.IsConnected()) {
                ++failed;
                continue;
            }
            uint64_t from = c.LocalSize;
            if (opt.ftp && from > 0) {
                // FTP brings the whole file again.
                fs::remove(c.Path, ec);
                from = 0;
            }
            bool done = false;
            ferro::TReply reply;
            l.ReadFile(events, e.Name, uint32_t(from), [&](const ferro::TReply& r) {
                reply = r;
                done = true;
            });
            l.ManualTimer(nullptr);
            uint64_t seen = 0;
            const bool arrived =
                WaitForDownload(*session, done, e.Size - from, args.deadlineS * 1000, seen) && reply.Ok;
            if (!done && args.deadlineS > 0 && session->Established()) {
                // The line is given up with the file: the rest of this instrument waits for the next run.
                GiveUpAfterDeadline(*session, e.Name, args.deadlineS, from, seen, e.Size);
                ++failed;
                if (why.empty()) why = " Zeitlimit (--deadline) bei " + e.Name + ".";
                continue;
            }
            const uint64_t now = fs::exists(c.Path, ec) ? fs::file_size(c.Path, ec) : 0;
            // A file counts only when it is as long as listed; a shorter one is resumed next time.
            if (arrived && now >= e.Size) {
                ++fetched;
                bytes += now - c.LocalSize;
            } else {
                ++failed;
                if (why.empty()) why = " " + (done ? reply.Text : LastReason(*session));
            }
        }
    }
    std::printf("%s (SN %u): %d neu oder gewachsen, %llu Bytes, %d aktuell, %d fehlgeschlagen.%s\n",
                who.c_str(), l.FSN, fetched, bytes, current, failed, failed ? why.c_str() : "");
    std::fflush(stdout);
    if (l.IsConnected()) session->CloseAndWait();
    return failed ? 1 : 0;
}

// Holds the data folder for this run; released when the process ends, also when it dies.
bool LockDataFolder(const std::string& dir, int& fd) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    fd = ::open((dir + ".ferroctl-sync.lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0644);
    return fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
}

} // namespace

int RunSync(const CliOptions& opt) {
    SyncArgs args;
    std::string error;
    if (!ParseSyncArgs(opt, args, error)) {
        if (!error.empty()) std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    std::vector<ferro::TConnectionRec> recs;
    for (const std::string& text : args.instruments) {
        ferro::TConnectionRec rec = opt.link;
        if (!ParseInstrument(text, rec, error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 2;
        }
        recs.push_back(rec);
    }
    const bool child = std::getenv(CChildMark) != nullptr;
    int lockFd = -1;
    if (!child && !LockDataFolder(opt.link.Folders.Data, lockFd)) {
        std::fprintf(stderr, "Im Datenordner %s läuft schon ein Abgleich.\n", opt.link.Folders.Data.c_str());
        if (lockFd >= 0) ::close(lockFd);
        return 1;
    }
    if (recs.size() <= 1) {
        CliOptions one = opt;
        if (!recs.empty()) one.link = recs.front();
        const int rc = SyncOne(one, args);
        if (lockFd >= 0) ::close(lockFd);
        return rc;
    }
    // Several instruments at once: one process each, their lines in the order given.
    std::vector<std::unique_ptr<QProcess>> procs;
    for (const std::string& text : args.instruments) {
        QStringList a;
        for (int i = 1; i < QCoreApplication::arguments().size(); ++i) {
            const QString s = QCoreApplication::arguments()[i];
            // The other instruments stay out of each child's command line.
            bool other = false;
            for (const std::string& t : args.instruments)
                other = other || (s.toStdString() == t);
            if (!other) a << s;
        }
        a << QString::fromStdString(text);
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(CChildMark, "1");
        p->setProcessEnvironment(env);
        p->setProcessChannelMode(QProcess::SeparateChannels);
        p->setStandardInputFile(QProcess::nullDevice());
        p->start(QCoreApplication::applicationFilePath(), a);
        procs.push_back(std::move(p));
    }
    int rc = 0;
    for (size_t i = 0; i < procs.size(); ++i) {
        QProcess& p = *procs[i];
        // Each child ends its own waits; this bound only guards against a child that hangs.
        if (!p.waitForFinished(6 * 3600 * 1000)) {
            p.kill();
            p.waitForFinished(3000);
        }
        const std::string out = p.readAllStandardOutput().toStdString();
        const std::string err = p.readAllStandardError().toStdString();
        if (!err.empty()) std::fputs(err.c_str(), stderr);
        if (out.empty())
            std::printf("%s: abgebrochen.\n", recs[i].Where().c_str());
        else
            std::fputs(out.c_str(), stdout);
        if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) rc = 1;
    }
    if (lockFd >= 0) ::close(lockFd);
    return rc;
}

} // namespace ferroctl
