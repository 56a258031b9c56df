// Decode speed and memory of the reply records on generated chat lists of about 1, 10 and 50 MB,
// next to a baseline in the same run: simdjson's bare parse plus an in-order walk that copies every
// string (keys and values) of the same payload into a QString.
// The decode runs without the message-processing pause and without logging.
//
//   bench_records [SIZE_MB...]            measure (default 1 10 50)
//   bench_records --write FILE SIZE_MB    write a generated chat list to FILE

#include "bench/ChatListGenerator.h"
#include "platform/ProcessMemory.h"
#include "protocol/uZUduvuz.Classes.h"
#include "protocol/uZUduvuz.ConsoleLog.h"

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

struct TFreshFigures
{
    double Ms = -1;     // processor time of the measured run
    double PeakMb = -1; // peak resident memory above the idle process during it
};

enum class TRun { Baseline, DecodeFirst, DecodeWarm };

// One run in a child process that holds the payload text (and, for the baseline, its padded UTF-8
// form) before it starts: Baseline and DecodeFirst are the first parse of the process; DecodeWarm
// follows a decode of the same size, so the kept parser belongs to the idle process.
TFreshFigures RunInChild(qsizetype bytes, TRun run)
{
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const QByteArray payload = GenerateChatList(bytes);
        const QString text = run == TRun::Baseline ? QString() : QString::fromUtf8(payload);
        const simdjson::padded_string utf8 =
            run == TRun::Baseline
                ? simdjson::padded_string(payload.constData(), static_cast<size_t>(payload.size()))
                : simdjson::padded_string();
        size_t count = 0;
        if (run == TRun::DecodeWarm)
            DecodeMs(text, count);
        malloc_trim(0);
        const long idle = long(ProcessMemory::ResidentBytes() / 1024);
        {
            std::ofstream reset("/proc/self/clear_refs");
            reset << "5"; // resets the peak to the current resident size
        }
        TFreshFigures figures;
        if (run == TRun::Baseline) {
            simdjson::dom::parser parser;
            figures.Ms = BaselineMs(parser, utf8, count);
        } else {
            figures.Ms = DecodeMs(text, count);
        }
        figures.PeakMb = static_cast<double>(long(ProcessMemory::PeakResidentBytes() / 1024) - idle) / 1024.0;
        (void)!write(fds[1], &figures, sizeof figures);
        _exit(0);
    }
    close(fds[1]);
    TFreshFigures figures;
    (void)!read(fds[0], &figures, sizeof figures);
    close(fds[0]);
    waitpid(pid, nullptr, 0);
    return figures;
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

    // Fresh-process figures first, in children forked before this process has parsed anything.
    struct TFresh
    {
        TFreshFigures Baseline, First, Warm;
    };
    std::vector<TFresh> fresh;
    for (const int mb : sizes) {
        const qsizetype bytes = static_cast<qsizetype>(mb) * 1024 * 1024;
        fresh.push_back({RunInChild(bytes, TRun::Baseline), RunInChild(bytes, TRun::DecodeFirst),
                         RunInChild(bytes, TRun::DecodeWarm)});
    }

    out << "Decode of a chat list against the baseline (simdjson parse + in-order walk copying every "
           "string).\n"
           "Times are processor time of the decoding thread; steady state is the median of repeated runs\n"
           "with kept parsers, first is the first parse of a fresh process. Peak memory is resident\n"
           "memory above the idle process that already holds the payload text. Targets: decode at most\n"
           "2.5 x baseline; peak at most 4 x payload.\n\n";
    out << "payload_MB\tchats\tbase_ms\tdecode_ms\tratio\tfirst_base_ms\tfirst_decode_ms\tfirst_ratio\t"
           "peak_first_MB\tfirst/payload\tpeak_warm_MB\twarm/payload\tbase_peak/payload\n";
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
        const TFresh &f = fresh[i];
        out << QString::asprintf(
            "%.1f\t%zu\t%.1f\t%.1f\t%.2f\t%.1f\t%.1f\t%.2f\t%.1f\t%.2f\t%.1f\t%.2f\t%.2f\n", realMb, chats, b,
            d, d / b, f.Baseline.Ms, f.First.Ms, f.First.Ms / f.Baseline.Ms, f.First.PeakMb,
            f.First.PeakMb / realMb, f.Warm.PeakMb, f.Warm.PeakMb / realMb, f.Baseline.PeakMb / realMb);
        out.flush();
    }
    return 0;
}
