// The random-operation soak, pinned by its CRC-32 on every CPU, and the
// lockstep comparison that names the first operation where CPUs part.
#include "tools/demo/soak.h"

#include <gtest/gtest.h>

#include "driver/frame/layout.h"
#include "host/builtin_image.h"
#include "scene/scene.h"
#include "tests/fixture.h"
#include "tests/temp_dir.h"

namespace vga13 {
namespace {

TEST(Soak, ChecksumsAreThePinnedOnesOnEveryCpu) {
  struct Case {
    test::CpuVariant cpu;
    uint32_t ops;
    uint32_t crc;
  };
  std::vector<Case> cases;
  for (const test::CpuVariant& v : test::allCpus()) {
    if (!v.runs()) continue;
    cases.push_back({v, v.cpu == CpuKind::Native ? 20000u : 2000u, v.cpu == CpuKind::Native ? 0xBF4D87F5 : 0xEDE9E3BD});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cpu.name);
    HostOptions o;
    o.cpu = c.cpu.cpu;
    o.isa = c.cpu.isa;
    o.strict = true;
    o.model = c.cpu.model;
    if (c.cpu.cpp16) o.driverFile = VGA13_CPP16_DRIVER;
    EXPECT_EQ(soakCrc(o, c.ops, scene::kSoakSeed), c.crc);
  }
}

// The comparison runs the driver file on both of its paths and, when asked,
// another driver file beside them; all agree with every level of the native
// CPU.
TEST(Soak, ComparisonRunsTheDriverFileOnBothPathsAndAnExtraFile) {
  const std::vector<SoakVariant> variants = soakVariants(true, VGA13_CPP16_DRIVER);
  std::vector<std::string> names;
  for (const SoakVariant& v : variants) names.push_back(v.name);
  ASSERT_GE(names.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(names.end() - 3, names.end()),
            (std::vector<std::string>{"real16", "real16_8086", "extra"}));
  EXPECT_EQ(variants[variants.size() - 2].options.model, CpuModel::I8086);
  EXPECT_EQ(variants.back().options.driverFile, VGA13_CPP16_DRIVER);
  const SoakComparison c = compareSoak(variants, 300, scene::kSoakSeed);
  EXPECT_FALSE(c.firstDiffering.has_value()) << c.what;
  EXPECT_EQ(soakVariants(false, VGA13_CPP16_DRIVER).size(), soakVariants(false).size()) << "native only";
}

// A driver file whose RowOffsetTable is wrong from row 100 on draws those
// rows elsewhere: the comparison names the first operation that shows it,
// and the operations before it agree.
TEST(Soak, ComparisonNamesTheFirstOperationWhereCpusPart) {
  test::TempDir dir;
  std::vector<uint8_t> file = builtinDriverFile();
  for (unsigned y = 100; y < 200; ++y) file[512 + layout::kRowOffsetTable + 2 * y] ^= 8;
  std::vector<SoakVariant> variants(2);
  variants[0].name = "native";
  variants[1].name = "damaged";
  variants[1].options.driverFile = dir.write("damaged.drv", file).string();

  const SoakComparison c = compareSoak(variants, 2000, scene::kSoakSeed);
  ASSERT_TRUE(c.firstDiffering.has_value());
  EXPECT_GT(*c.firstDiffering, 0u);
  EXPECT_NE(c.what.find("native and damaged"), std::string::npos) << c.what;
  const SoakComparison before = compareSoak(variants, *c.firstDiffering, scene::kSoakSeed);
  EXPECT_FALSE(before.firstDiffering.has_value()) << before.what;
  EXPECT_EQ(before.crcs.size(), 2u);
}

}  // namespace
}  // namespace vga13
