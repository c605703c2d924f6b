// --calibrate: E-values that count the chance alignments of random sequences, a
// planted homology still far below 1e-10, and the cache of the measured sample.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>

#include "driver/calibration_cache.h"
#include "run_binary.h"

#include "../support/random_dna.h"

namespace {

// A calibration searches 2 Mb against 0.5 Mb of random sequences twice; under the
// sanitizers that takes minutes, so these tests run in the plain builds only.
#ifdef TREVO_SANITIZED
#define SKIP_UNDER_SANITIZERS() GTEST_SKIP() << "a calibration is too slow under the sanitizers"
#else
#define SKIP_UNDER_SANITIZERS() (void)0
#endif

void write_fasta(const std::string& path, const std::string& name, const std::string& bases) {
    std::string text = ">" + name + "\n";
    for (size_t i = 0; i < bases.size(); i += 80) text += bases.substr(i, 80) + "\n";
    write_file(path, text);
}

// The smallest and largest counts of the 99 % interval of a Poisson law.
std::pair<int, int> poisson_interval(double mean) {
    double p = std::exp(-mean), cdf = p;
    int k = 0, low = -1;
    if (cdf >= 0.005) low = 0;
    while (cdf < 0.995) {
        ++k;
        p *= mean / k;
        cdf += p;
        if (low < 0 && cdf >= 0.005) low = k;
    }
    return {low, k};
}

std::vector<double> evalues(const std::string& light_out) {
    std::vector<double> e;
    for (const auto& row : tabular_records(light_out)) e.push_back(std::stod(row.at(8)));
    return e;
}

std::string cache_env(const std::string& dir) { return "XDG_CACHE_HOME=" + dir + " "; }

std::vector<std::string> files_in(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') names.push_back(dir + "/" + e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

struct CalibrationCase {
    const char* options;  // a preset changes the seeds and chaining, hence what chance finds
    int gc;
};

class Calibration : public testing::TestWithParam<CalibrationCase> {};

// Four pairs of 500 kb, both strands: 40 chance alignments expected at E <= 10 and
// 4 at E <= 1; the counts must lie in the 99 % Poisson interval of those.
TEST_P(Calibration, ChanceAlignmentsOfRandomPairsMatchTheirEValues) {
    SKIP_UNDER_SANITIZERS();
    const int gc = GetParam().gc;
    const std::string options = GetParam().options;
    const std::string dir = scratch_dir() + "/gc" + std::to_string(gc) + (options.empty() ? "" : options.substr(2));
    const std::string env = cache_env(dir + "/cache");
    constexpr int kPairs = 4;
    int at10 = 0, at1 = 0;
    for (int p = 0; p < kPairs; ++p) {
        const std::string a = dir + "_a" + std::to_string(p) + ".fa", b = dir + "_b" + std::to_string(p) + ".fa";
        // one composition for every pair of a share, so that they share one cached calibration
        write_fasta(a, "a", dna_with_gc(500000, gc / 100.0, 1000u * gc + 2 * p));
        write_fasta(b, "b", dna_with_gc(500000, gc / 100.0, 1000u * gc + 2 * p + 1));
        RunResult r = run_trevo(options + " " + a + " " + b + " -d 3 --calibrate", env);
        ASSERT_EQ(r.status, 0) << r.err;
        for (double e : evalues(r.out)) {
            at10 += e <= 10;
            at1 += e <= 1;
        }
    }
    const auto [low10, high10] = poisson_interval(10.0 * kPairs);
    const auto [low1, high1] = poisson_interval(1.0 * kPairs);
    EXPECT_GE(at10, low10);
    EXPECT_LE(at10, high10);
    EXPECT_GE(at1, low1);
    EXPECT_LE(at1, high1);
    // one calibration served every pair of the composition (a file for each of its three searches)
    EXPECT_EQ(files_in(dir + "/cache/trevo").size(), 3u);
}

INSTANTIATE_TEST_SUITE_P(GcPercent, Calibration,
                         ::testing::Values(CalibrationCase{"", 30}, CalibrationCase{"", 50}, CalibrationCase{"", 70},
                                           CalibrationCase{"--fast", 30}, CalibrationCase{"--sensitive", 70}),
                         [](const testing::TestParamInfo<CalibrationCase>& info) {
                             const std::string o = info.param.options;
                             return (o.empty() ? std::string("defaults") : o.substr(2)) + "_" +
                                    std::to_string(info.param.gc);
                         });

TEST(CalibrationRun, PlantedHomologyStaysFarBelowTheThreshold) {
    SKIP_UNDER_SANITIZERS();
    RunResult r = run_trevo(data_path("planted_query.fa") + " " + data_path("planted_target.fa") +
                                " -d 3 -E 1e-10 --calibrate",
                            cache_env(scratch_dir() + "/planted"));
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<double> e = evalues(r.out);
    ASSERT_EQ(e.size(), 2u);
    for (double v : e) EXPECT_LT(v, 1e-30);
    // the report shows the calibrated values beside the ungapped ones
    EXPECT_NE(r.err.find("  lambda = "), std::string::npos);
    EXPECT_NE(r.err.find("  calibrated lambda = "), std::string::npos);
    EXPECT_NE(r.err.find("  calibrated K      = "), std::string::npos);
}

// The sample is searched in batches cut by the processors at hand; it must be
// the same sample on one processor as on many (heavy seeds, the fewest batches).
TEST(CalibrationRun, SampleIsTheSameWhateverTheThreads) {
    SKIP_UNDER_SANITIZERS();
    const std::string args = "--fast " + data_path("planted_query.fa") + " " + data_path("planted_target.fa") +
                             " -d 3 -E 10 --calibrate --threads ";
    const std::string one = scratch_dir() + "/one", many = scratch_dir() + "/many";
    RunResult a = run_trevo(args + "1", cache_env(one));
    RunResult b = run_trevo(args + "8", cache_env(many));
    ASSERT_EQ(a.status, 0) << a.err;
    ASSERT_EQ(b.status, 0) << b.err;
    EXPECT_EQ(a.out, b.out);
    const std::vector<std::string> fa = files_in(one + "/trevo"), fb = files_in(many + "/trevo");
    ASSERT_FALSE(fa.empty());
    ASSERT_EQ(fa.size(), fb.size());
    for (size_t i = 0; i < fa.size(); ++i) EXPECT_EQ(read_file(fa[i]), read_file(fb[i])) << fa[i];
}

// The second run reads the sample; a damaged or foreign file is ignored, measured
// again and replaced, and the alignments stay the same throughout.
TEST(CalibrationRun, CacheIsReusedAndADamagedFileRebuilt) {
    SKIP_UNDER_SANITIZERS();
    const std::string dir = scratch_dir() + "/reuse";
    const std::string args =
        data_path("planted_query.fa") + " " + data_path("planted_target.fa") + " -d 2 -E 1e-3 --calibrate";
    RunResult first = run_trevo(args, cache_env(dir));
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_NE(first.err.find("measured in"), std::string::npos) << first.err;
    const std::vector<std::string> files = files_in(dir + "/trevo");
    ASSERT_EQ(files.size(), 3u);

    RunResult again = run_trevo(args, cache_env(dir));
    EXPECT_EQ(again.out, first.out);
    EXPECT_EQ(again.err.find("measured in"), std::string::npos) << again.err;
    // every file named, whatever the order of their names
    EXPECT_NE(again.err.find("read from "), std::string::npos) << again.err;
    for (const std::string& f : files) EXPECT_NE(again.err.find(f), std::string::npos) << again.err;

    const std::string good = read_file(files[0]);
    const std::string damaged[] = {
        good.substr(0, good.size() / 2),                                   // cut short
        std::string(good).replace(good.find("area ") + 5, 1, "9"),         // a changed byte
        std::string(good).replace(good.find("key ") + 4, 6, "chunk="),     // another key
        "",                                                                // empty
    };
    for (size_t i = 0; i < std::size(damaged); ++i) {
        write_file(files[0], damaged[i]);
        RunResult r = run_trevo(args, cache_env(dir));
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, first.out) << i;
        EXPECT_NE(r.err.find("calibration cache file " + files[0] + " ignored"), std::string::npos) << i << r.err;
        EXPECT_EQ(read_file(files[0]), good) << i;
    }

    // forged files whose checksum matches: a sample no search of the scoring gives,
    // or one the slope cannot be fitted on, is measured again and replaced all the same
    // the slope's sample, searched at the lower threshold
    auto threshold_of = [](const std::string& path) {
        const std::string text = read_file(path);
        return std::stoi(text.substr(text.find("key threshold=") + 14));
    };
    const std::string low = *std::min_element(files.begin(), files.end(), [&](const auto& a, const auto& b) {
        return threshold_of(a) < threshold_of(b);
    });
    const std::string sample = read_file(low);
    const size_t scores = sample.find("scores ");
    const std::string body = sample.substr(0, scores);
    const size_t top = sample.find('\n', scores) + 1;
    const std::string top_score = sample.substr(top, sample.find(' ', top) - top);
    const size_t area = body.find("area ");
    const std::pair<std::string, std::string> forged[] = {
        {body.substr(0, area) + "area 1e-300" + body.substr(body.find('\n', area)) + sample.substr(scores),
         "cannot be a sample of this scoring"},
        {body + "scores 1\n" + top_score + " 9223372036854775807\n", "cannot be a sample of this scoring"},
        {body + "scores 1\n" + top_score + " 1\n", "its sample gives no estimate"},
    };
    for (const auto& [text, why] : forged) {
        const std::string unsealed = text.substr(0, text.find("checksum "));
        write_file(low, unsealed + calibration_checksum_line(unsealed));
        RunResult r = run_trevo(args, cache_env(dir));
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, first.out) << why;
        EXPECT_NE(r.err.find("calibration cache file " + low + " ignored ("), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(why), std::string::npos) << r.err;
        EXPECT_EQ(read_file(low), sample) << why;
    }

    // a cache directory others may write to is not used, and not written
    chmod((dir + "/trevo").c_str(), 0777);
    write_file(files[0], "planted\n");
    RunResult shared = run_trevo(args, cache_env(dir));
    EXPECT_EQ(shared.status, 0);
    EXPECT_EQ(shared.out, first.out);
    EXPECT_NE(shared.err.find("calibration cache directory " + dir + "/trevo not used (writable by others): "
                              "calibrating without the cache"),
              std::string::npos)
        << shared.err;
    EXPECT_EQ(read_file(files[0]), "planted\n");
    chmod((dir + "/trevo").c_str(), 0700);
}

TEST(CalibrationRun, LambdaAndKGivenWithLLeaveNothingToMeasure) {
    RunResult r = run_trevo("--calibrate -L 0.2,0.1 " + data_path("planted_query.fa"));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("\"--calibrate\" measures lambda and K : it cannot be given with \"-L\""), std::string::npos)
        << r.err;
}

}  // namespace
