// Decode speed and memory of the reply records on generated chat lists of about 1, 10 and 50 MB,
// next to a baseline in the same run: simdjson's bare parse plus an in-order walk that copies every
// string (keys and values) of the same payload into a QString.
// The decode runs without the message-processing pause and without logging.
//
//   bench_records [SIZE_MB...]            measure (default 1 10 50)
//   bench_records --write FILE SIZE_MB    write a generated chat list to FILE

#include "bench/ChatListGenerator.h"
#include "bridge/uZUduvuz.ConsoleLog.h"
#include "records/uZUduvuz.Classes.h"

#include <QFile>
#include <QTextStream>

#include <simdjson.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <malloc.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Processor time of this thread: the machine may be shared, and wall time would count the others.
class TCpuTimer
{
public:
    void start() { FStart = Now(); }
    double elapsedMs() const { return (Now() - FStart) / 1e6; }

private:
    static double Now()
    {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return static_cast<double>(ts.tv_sec) * 1e9 + static_cast<double>(ts.tv_nsec);
    }
    double FStart = 0;
};

size_t Walk(const simdjson::dom::element &e)
{
    size_t n = 0;
    switch (e.type()) {
    case simdjson::dom::element_type::OBJECT:
        for (const auto field : simdjson::dom::object(e)) {
            const QString key = QString::fromUtf8(field.key.data(), static_cast<qsizetype>(field.key.size()));
            n += static_cast<size_t>(key.size()) + Walk(field.value);
        }
        break;
    case simdjson::dom::element_type::ARRAY:
        for (const auto item : simdjson::dom::array(e))
            n += Walk(item);
        break;
    case simdjson::dom::element_type::STRING: {
        const std::string_view s = e.get_string().value_unsafe();
        const QString copy = QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
        n += static_cast<size_t>(copy.size());
        break;
    }
    default:
        n += 1;
    }
    return n;
}

// The baseline: parse the UTF-8 payload (already padded, parser kept) and walk it in order.
double BaselineMs(simdjson::dom::parser &parser, const simdjson::padded_string &utf8, size_t &checksum)
{
    TCpuTimer timer;
    timer.start();
    simdjson::dom::element root;
    if (parser.parse(utf8).get(root))
        qFatal("baseline parse failed");
    checksum = Walk(root);
    return timer.elapsedMs();
}

double DecodeMs(const QString &text, size_t &chats)
{
    TCpuTimer timer;
    timer.start();
    const TChatList list(text);
    const double ms = timer.elapsedMs();
    chats = list.result().size();
    return ms;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

long StatusKb(const char *field)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(in, line)) {
        if (line.rfind(key, 0) == 0)
            return std::stol(line.substr(key.size()));
    }
    return -1;
}

// Peak resident memory of one decode above the idle process that already holds the payload text,
// measured in a child process. Fresh: the first decode of the process. Warm: a decode of the same
// size ran before, so the kept parser is part of the idle process.
double PeakAboveIdleMb(qsizetype bytes, bool warm)
{
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const QString text = QString::fromUtf8(GenerateChatList(bytes));
        size_t chats = 0;
        if (warm)
            DecodeMs(text, chats);
        malloc_trim(0);
        const long idle = StatusKb("VmRSS");
        {
            std::ofstream reset("/proc/self/clear_refs");
            reset << "5"; // resets the peak to the current resident size
        }
        DecodeMs(text, chats);
        const double peakMb = static_cast<double>(StatusKb("VmHWM") - idle) / 1024.0;
        (void)!write(fds[1], &peakMb, sizeof peakMb);
        _exit(0);
    }
    close(fds[1]);
    double peakMb = -1;
    (void)!read(fds[0], &peakMb, sizeof peakMb);
    close(fds[0]);
    waitpid(pid, nullptr, 0);
    return peakMb;
}

} // namespace

int main(int argc, char **argv)
{
    QTextStream out(stdout);
    std::vector<int> sizes;
    if (argc == 4 && std::string(argv[1]) == "--write") {
        QFile f(QString::fromLocal8Bit(argv[2]));
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        f.write(GenerateChatList(static_cast<qsizetype>(std::stod(argv[3]) * 1024 * 1024)));
        return 0;
    }
    for (int i = 1; i < argc; ++i)
        sizes.push_back(std::stoi(argv[i]));
    if (sizes.empty())
        sizes = {1, 10, 50};

    // Measurement only: no pause, no log.
    SetDecodePauseEnabled(false);
    ConsoleLogSettings() = TConsoleLogSettings{};

    // Memory first, in children forked before this process has decoded anything.
    std::vector<double> fresh, warm;
    for (const int mb : sizes) {
        fresh.push_back(PeakAboveIdleMb(static_cast<qsizetype>(mb) * 1024 * 1024, false));
        warm.push_back(PeakAboveIdleMb(static_cast<qsizetype>(mb) * 1024 * 1024, true));
    }

    out << "size_MB\tchats\tbaseline_ms\tdecode_ms\tratio\tbaseline_MB/s\tdecode_MB/s\t"
           "peak_fresh_MB\tfresh/payload\tpeak_warm_MB\twarm/payload\n";
    for (size_t i = 0; i < sizes.size(); ++i) {
        const int mb = sizes[i];
        const qsizetype bytes = static_cast<qsizetype>(mb) * 1024 * 1024;
        const QByteArray payload = GenerateChatList(bytes);
        const QString text = QString::fromUtf8(payload);
        const simdjson::padded_string utf8(payload.constData(), static_cast<size_t>(payload.size()));
        simdjson::dom::parser parser;
        const int runs = mb <= 1 ? 21 : (mb <= 10 ? 7 : 3);

        std::vector<double> base, decode;
        size_t checksum = 0, chats = 0;
        BaselineMs(parser, utf8, checksum); // warm-up: parser buffers, pages
        DecodeMs(text, chats);
        for (int r = 0; r < runs; ++r) {
            base.push_back(BaselineMs(parser, utf8, checksum));
            decode.push_back(DecodeMs(text, chats));
        }
        const double b = Median(base), d = Median(decode);
        const double realMb = static_cast<double>(payload.size()) / (1024.0 * 1024.0);
        out << QString::asprintf("%.1f\t%zu\t%.1f\t%.1f\t%.2f\t%.0f\t%.0f\t%.0f\t%.2f\t%.0f\t%.2f\n", realMb,
                                 chats, b, d, d / b, realMb / (b / 1000), realMb / (d / 1000), fresh[i],
                                 fresh[i] / realMb, warm[i], warm[i] / realMb);
        out.flush();
    }
    return 0;
}
