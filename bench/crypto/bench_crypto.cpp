// SHA-256 and the keystream in bytes per second, against OpenSSL's SHA-256 in
// the same run. Prints the ratios at the end.
#include "protocol/CCrypto.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

// Register and the closing table in main both walk this list, so each size gets a run and a row. A
// size added here shows up in both.
constexpr int64_t Sizes[] = {64, 1024, 1 << 20};

// Byte i is i * 131 + 7 cut to 8 bits, so the buffer starts 7, 138, 13 (269 - 256). The fixed
// pattern gives each implementation the same input for a size.
std::vector<unsigned char> Data(int64_t size) {
    std::vector<unsigned char> data(static_cast<size_t>(size));
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<unsigned char>(i * 131 + 7);
    return data;
}

void Sha256Ours(benchmark::State& state, CCrypto::Engine engine) {
    const auto data = Data(state.range(0));
    uint32_t digest[8];
    for (auto _ : state) {
        CCrypto::HashMode(data.data(), data.size(), digest, nullptr, engine);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void Sha256OpenSsl(benchmark::State& state) {
    const auto data = Data(state.range(0));
    // Fetched once, before the loop, so that the algorithm lookup is not timed. The context is
    // reused too: EVP_DigestInit_ex starts a new digest in it on each pass, and both objects are
    // freed after the last one.
    EVP_MD* md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    unsigned char digest[32];
    unsigned int length = 0;
    for (auto _ : state) {
        EVP_DigestInit_ex(ctx, md, nullptr);
        EVP_DigestUpdate(ctx, data.data(), data.size());
        EVP_DigestFinal_ex(ctx, digest, &length);
        benchmark::DoNotOptimize(digest);
    }
    EVP_MD_CTX_free(ctx);
    EVP_MD_free(md);
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

// The buffer is filled once and not restored between passes, so whatever one pass writes into it
// is the input of the next.
void Keystream(benchmark::State& state, CCrypto::Engine engine) {
    auto data = Data(state.range(0));
    uint32_t key[16] = {0x01234567, 0x89abcdef};
    for (auto _ : state) {
        CCrypto::KeystreamMode(key, data.data(), data.size(), engine);
        // Makes the compiler assume that memory is read here, so that writes to the buffer cannot
        // be dropped as unused.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void Register() {
    using E = CCrypto::Engine;
    for (const int64_t size : Sizes) {
        // Arg appends the size to the name, giving for example "sha256/ours/64". Rate rebuilds
        // exactly that string, so a name changed here must be changed in main's table as well.
        benchmark::RegisterBenchmark("sha256/ours", Sha256Ours, E::Auto)->Arg(size);
        benchmark::RegisterBenchmark("sha256/portable", Sha256Ours, E::Portable)->Arg(size);
        benchmark::RegisterBenchmark("sha256/openssl", Sha256OpenSsl)->Arg(size);
        benchmark::RegisterBenchmark("keystream/ours", Keystream, E::Auto)->Arg(size);
        benchmark::RegisterBenchmark("keystream/portable", Keystream, E::Portable)->Arg(size);
    }
}

// Keeps each run's rate for the summary.
class Recorder : public benchmark::ConsoleReporter {
public:
    // The bytes_per_second counter comes from SetBytesProcessed; runs without it are not stored.
    // The call to the base class keeps the usual console output.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs) {
            const auto it = run.counters.find("bytes_per_second");
            if (it != run.counters.end())
                rates[run.benchmark_name()] = it->second;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> rates;
};

// Answers 0 for a benchmark that did not run, for instance one left out by --benchmark_filter; the
// table then shows 0.
double Rate(const Recorder& r, const std::string& name, int64_t size) {
    const auto it = r.rates.find(name + "/" + std::to_string(size));
    return it == r.rates.end() ? 0 : it->second;
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Register();
    Recorder recorder;
    benchmark::RunSpecifiedBenchmarks(&recorder);

    std::printf("\nSHA extensions: %s\n", CCrypto::HasShaExtensions() ? "yes" : "no");
    std::printf("%-8s %12s %12s %12s %8s %16s %16s\n", "size", "ours MB/s", "portable", "OpenSSL",
                "ratio", "keystream MB/s", "portable ks");
    for (const int64_t size : Sizes) {
        const double ours = Rate(recorder, "sha256/ours", size);
        const double openssl = Rate(recorder, "sha256/openssl", size);
        // Rates are divided by 1e6, so MB is decimal here. With ours at 1800 MB/s and OpenSSL at
        // 2000 the ratio is 0.90; without an OpenSSL rate it prints 0 instead of dividing by zero.
        std::printf("%-8lld %12.0f %12.0f %12.0f %8.2f %16.0f %16.0f\n",
                    static_cast<long long>(size), ours / 1e6,
                    Rate(recorder, "sha256/portable", size) / 1e6, openssl / 1e6,
                    openssl > 0 ? ours / openssl : 0, Rate(recorder, "keystream/ours", size) / 1e6,
                    Rate(recorder, "keystream/portable", size) / 1e6);
    }
    std::printf("goals: SHA-256 ratio >= 0.90, keystream >= 1000 MB/s\n");
    benchmark::Shutdown();
    return 0;
}
