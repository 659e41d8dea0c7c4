// SPDX-License-Identifier: Zlib
// TGA decoding speed: our reader (file to red-first pixels, as LoadTexture
// does it, without GL) against stb_image on the same files, and a bare read
// of each file into a new buffer, the floor no decoder can beat.
//
// Each is timed twice: "cold", with the CPU caches emptied before every
// read, as for an image loaded once at start-up (the file is in the page
// cache, nothing of it or of the buffers in the CPU caches); and "warm",
// reading the same file back to back, where what the last read left in the
// caches helps the next.
//
// After Google Benchmark's own output comes a table of medians; with
// KELVOR_BENCH_OUT set, the same figures are appended to that file as
// `name value` lines, the ratio to stb_image with its target.
#include <benchmark/benchmark.h>
#include <stb_image.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "Textures.h"

namespace fs = std::filesystem;

namespace {

const int Side = 2048;
const int DepthCount = 2;
const int Depths[DepthCount] = {24, 32};

enum TMethod { mOurs, mStb, mPlain, MethodCount };
const char* const MethodNames[MethodCount] = {"ours", "stb", "plain"};

// Ours against stb_image, cold and warm.
const double TargetOverStb = 2.0;
const char* const CacheNames[2] = {"cold", "warm"};

std::string Paths[DepthCount];
size_t FileSizes[DepthCount];

// Read through before every cold run: twice the last-level cache of the
// machines this runs on, so nothing of the last run stays.
std::vector<uint64_t> Evictor;

// What one benchmark is, and the runs Google Benchmark made of it: first a
// few with growing iteration counts to size the run, then one per
// repetition with the final count, which is the largest.
struct TRun {
    int64_t Iterations;
    double Seconds;
};
struct TCase {
    TMethod Method;
    int Depth;  // index into Depths
    bool Cold;
    std::vector<TRun> Runs;
};
std::vector<TCase> Cases;

// An uncompressed true-colour image (type 2), rows from the bottom up, with
// pixels from a fixed xorshift sequence so every run sees the same bytes.
bool WriteImage(const std::string& Path, int Depth) {
    const size_t Size = size_t(Side) * Side * (Depth / 8);
    std::vector<uint8_t> File(18 + Size, 0);
    File[2] = 2;
    File[12] = Side & 0xFF;
    File[13] = Side >> 8;
    File[14] = Side & 0xFF;
    File[15] = Side >> 8;
    File[16] = static_cast<uint8_t>(Depth);
    File[17] = Depth == 32 ? 8 : 0;  // alpha bits; origin bits zero: bottom left
    uint64_t X = 0x9E3779B97F4A7C15ull;
    for (size_t I = 18; I < File.size(); ++I) {
        X ^= X << 13;
        X ^= X >> 7;
        X ^= X << 17;
        File[I] = static_cast<uint8_t>(X >> 24);
    }
    std::FILE* F = std::fopen(Path.c_str(), "wb");
    if (!F) return false;
    bool Ok = std::fwrite(File.data(), 1, File.size(), F) == File.size();
    return std::fclose(F) == 0 && Ok;
}

void EvictCaches() {
    uint64_t Sum = 0;
    for (size_t I = 0; I < Evictor.size(); I += 8) Sum += Evictor[I];  // one load per 64-byte line
    benchmark::DoNotOptimize(Sum);
}

// One read of the file by the case's method; false on any failure.
bool ReadOnce(const TCase& C) {
    const std::string& Path = Paths[C.Depth];
    const size_t Size = FileSizes[C.Depth];
    const int Depth = Depths[C.Depth];
    switch (C.Method) {
    case mOurs: {
        // As LoadTexture: open, decode, close, free the pixels.
        std::FILE* F = std::fopen(Path.c_str(), "rb");
        TTgaImage Image;
        bool Ok = F && ReadTga(F, Image);
        if (F) std::fclose(F);
        Ok = Ok && Image.Depth == Depth;
        benchmark::DoNotOptimize(Image.Data);
        benchmark::ClobberMemory();
        FreeTga(Image);
        return Ok;
    }
    case mStb: {
        // As an application would call it: from the file name, with the
        // components the file has.
        int Width = 0, Height = 0, Components = 0;
        stbi_uc* Data = stbi_load(Path.c_str(), &Width, &Height, &Components, 0);
        bool Ok = Data && Components == Depth / 8;
        benchmark::DoNotOptimize(Data);
        benchmark::ClobberMemory();
        stbi_image_free(Data);
        return Ok;
    }
    case mPlain: {
        // The whole file into a new buffer, as a decoder must have one.
        uint8_t* Buffer = static_cast<uint8_t*>(std::malloc(Size));
        std::FILE* F = Buffer ? std::fopen(Path.c_str(), "rb") : nullptr;
        bool Ok = F && std::fread(Buffer, 1, Size, F) == Size;
        if (F) std::fclose(F);
        benchmark::DoNotOptimize(Buffer);
        benchmark::ClobberMemory();
        std::free(Buffer);
        return Ok;
    }
    default:
        return false;
    }
}

// The time of each read alone goes to Google Benchmark (manual time) and to
// the case's runs; emptying the caches stays outside it.
void RunCase(benchmark::State& State, size_t Index) {
    TCase& C = Cases[Index];
    double Total = 0;
    for (auto _ : State) {
        if (C.Cold) EvictCaches();
        auto Start = std::chrono::steady_clock::now();
        bool Ok = ReadOnce(C);
        double Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
        if (!Ok) {
            State.SkipWithError("reading the image failed");
            break;
        }
        State.SetIterationTime(Seconds);
        Total += Seconds;
    }
    if (State.error_occurred()) return;
    C.Runs.push_back(TRun{State.iterations(), Total});
    State.SetBytesProcessed(State.iterations() * int64_t(FileSizes[C.Depth]));
}

void RegisterCases() {
    for (int Cold = 1; Cold >= 0; --Cold)
        for (int D = 0; D < DepthCount; ++D)
            for (int M = 0; M < MethodCount; ++M) Cases.push_back(TCase{TMethod(M), D, Cold != 0, {}});
    for (size_t I = 0; I < Cases.size(); ++I) {
        const TCase& C = Cases[I];
        std::string Name = std::string("tga/") + CacheNames[C.Cold ? 0 : 1] + "/" + std::to_string(Depths[C.Depth]) +
                           "/" + MethodNames[C.Method];
        benchmark::RegisterBenchmark(Name.c_str(), RunCase, I)->UseManualTime()->Unit(benchmark::kMillisecond);
    }
}

// Median seconds per read over the repetitions of one case; 0 when it did
// not run (filtered out, or failed).
double MedianSeconds(const TCase& C) {
    int64_t Final = 0;
    for (const TRun& R : C.Runs) Final = std::max(Final, R.Iterations);
    std::vector<double> PerRead;
    for (const TRun& R : C.Runs)
        if (R.Iterations == Final && Final > 0) PerRead.push_back(R.Seconds / double(Final));
    if (PerRead.empty()) return 0;
    std::sort(PerRead.begin(), PerRead.end());
    size_t N = PerRead.size();
    return N % 2 ? PerRead[N / 2] : (PerRead[N / 2 - 1] + PerRead[N / 2]) / 2;
}

// MiB/s of file bytes, the unit Google Benchmark prints bytes_per_second in.
double Rate(bool Cold, int Depth, TMethod Method) {
    for (const TCase& C : Cases)
        if (C.Cold == Cold && C.Depth == Depth && C.Method == Method) {
            double S = MedianSeconds(C);
            return S > 0 ? double(FileSizes[Depth]) / S / (1024.0 * 1024.0) : 0;
        }
    return 0;
}

double Ratio(double A, double B) { return A > 0 && B > 0 ? A / B : 0; }

void PrintTable(int Repetitions) {
    std::printf("\nTGA decoding, %d x %d uncompressed, median of %d repetition%s, MiB/s of file bytes\n", Side, Side,
                Repetitions, Repetitions == 1 ? "" : "s");
    std::printf("%-6s %5s %8s %10s %8s %9s\n", "caches", "depth", "ours", "stb_image", "plain", "ours/stb");
    std::FILE* Out = nullptr;
    const char* OutPath = std::getenv("KELVOR_BENCH_OUT");
    if (OutPath && *OutPath) {
        Out = std::fopen(OutPath, "a");
        if (!Out) std::fprintf(stderr, "tga_bench: cannot write %s\n", OutPath);
    }
    for (int Cold = 1; Cold >= 0; --Cold)
        for (int D = 0; D < DepthCount; ++D) {
            double Rates[MethodCount];
            for (int M = 0; M < MethodCount; ++M) Rates[M] = Rate(Cold != 0, D, TMethod(M));
            double OverStb = Ratio(Rates[mOurs], Rates[mStb]);
            const char* Caches = CacheNames[Cold ? 0 : 1];
            std::printf("%-6s %5d %8.0f %10.0f %8.0f %9.2f\n", Caches, Depths[D], Rates[mOurs], Rates[mStb],
                        Rates[mPlain], OverStb);
            if (!Out) continue;
            // tga24_cold_ours_mib_s, tga24_warm_ours_over_stb, ...
            std::string Prefix = "tga" + std::to_string(Depths[D]) + "_" + Caches + "_";
            for (int M = 0; M < MethodCount; ++M)
                std::fprintf(Out, "%s%s_mib_s %.1f\n", Prefix.c_str(), MethodNames[M], Rates[M]);
            std::fprintf(Out, "%sours_over_stb %.3f >= %.1f\n", Prefix.c_str(), OverStb, TargetOverStb);
        }
    if (Out) std::fclose(Out);
    std::printf("plain: the file read into a new malloc'd buffer, the floor; no target.\n"
                "cold: CPU caches emptied before every read; warm: back-to-back reads of the same file.\n"
                "target: ours/stb >= %.1f\n",
                TargetOverStb);
}

// Repetitions asked for on the command line; Google Benchmark's default is 1.
int RepetitionsAsked(int Argc, char** Argv) {
    const std::string Flag = "--benchmark_repetitions=";
    int N = 1;
    for (int I = 1; I < Argc; ++I)
        if (std::string(Argv[I]).compare(0, Flag.size(), Flag) == 0) N = std::atoi(Argv[I] + Flag.size());
    return N > 0 ? N : 1;
}

}  // namespace

int main(int Argc, char** Argv) {
    int Repetitions = RepetitionsAsked(Argc, Argv);
    benchmark::Initialize(&Argc, Argv);
    if (benchmark::ReportUnrecognizedArguments(Argc, Argv)) return 1;

    std::error_code E;
    std::random_device R;
    fs::path Dir = fs::temp_directory_path(E) / ("kelvor-tga-bench-" + std::to_string(R()));
    if (E || !fs::create_directories(Dir, E)) {
        std::fprintf(stderr, "tga_bench: cannot create a directory in the temporary directory\n");
        return 1;
    }
    bool Ok = true;
    for (int D = 0; D < DepthCount; ++D) {
        Paths[D] = (Dir / ("rgb" + std::to_string(Depths[D]) + ".tga")).string();
        FileSizes[D] = 18 + size_t(Side) * Side * (Depths[D] / 8);
        Ok = Ok && WriteImage(Paths[D], Depths[D]);
    }
    if (Ok) {
        Evictor.assign((64u << 20) / sizeof(uint64_t), 1);
        RegisterCases();
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        PrintTable(Repetitions);
    } else {
        std::fprintf(stderr, "tga_bench: cannot write the images into %s\n", Dir.string().c_str());
    }
    fs::remove_all(Dir, E);
    return Ok ? 0 : 1;
}
