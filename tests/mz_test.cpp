// The MZ container: writing, reading and loading; the container of the
// built-in driver file; and files that must be refused with a clear message.
#include "machine/mz.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "driver/frame/layout.h"
#include "host/builtin_image.h"
#include "host/fixup_check.h"
#include "host/host.h"
#include "tests/temp_dir.h"

namespace vga13 {
namespace {

using Bytes = std::vector<uint8_t>;

uint16_t word(const Bytes& b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }
void put16(Bytes& b, size_t at, uint16_t v) {
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
}

// The message of the exception f throws, or "" (and a test failure) if it
// throws none or another kind.
template <class E, class F>
std::string messageOf(F&& f) {
  try {
    f();
  } catch (const E& e) {
    return e.what();
  } catch (const std::exception& e) {
    ADD_FAILURE() << "wrong exception type: " << e.what();
    return "";
  }
  ADD_FAILURE() << "nothing thrown";
  return "";
}

// --- Writer, reader, loader --------------------------------------------------

MzFile sampleModule(size_t size) {
  MzFile mz;
  mz.image.resize(size);
  for (size_t i = 0; i < size; ++i) mz.image[i] = uint8_t(i * 7 + 3);
  if (size >= 2) mz.relocations = {0, uint32_t(size - 2)};
  if (size >= 5) mz.relocations.push_back(uint32_t(size / 2) | 1);  // an odd offset
  mz.minExtraParagraphs = 5;
  mz.maxExtraParagraphs = 0x1234;
  mz.initialCs = 0x1111;
  mz.initialIp = 0x2222;
  mz.initialSs = 0x3333;
  mz.initialSp = 0x4444;
  return mz;
}

TEST(MzFormat, WriterLaysOutTheHeaderAndReaderReadsItBack) {
  // Load module size, then the two size fields of the header for a
  // 512-byte header plus the module: bytes in the last 512-byte page (0 for
  // a full page) and the page count.
  struct Case {
    size_t image;
    uint16_t lastPageBytes, pages;
  };
  const Case cases[] = {{0, 0, 1}, {1, 1, 2}, {2, 2, 2}, {511, 511, 2}, {512, 0, 2}, {9482, 266, 20}};
  for (const Case& c : cases) {
    SCOPED_TRACE("image of " + std::to_string(c.image) + " bytes");
    MzFile mz = sampleModule(c.image);
    Bytes file = writeMz(mz);
    ASSERT_EQ(file.size(), 512 + c.image);
    EXPECT_EQ(file[0], 'M');
    EXPECT_EQ(file[1], 'Z');
    EXPECT_EQ(word(file, 2), c.lastPageBytes);
    EXPECT_EQ(word(file, 4), c.pages);
    EXPECT_EQ(word(file, 6), mz.relocations.size());
    EXPECT_EQ(word(file, 8), 32);  // header paragraphs
    EXPECT_EQ(word(file, 10), 5);
    EXPECT_EQ(word(file, 12), 0x1234);
    EXPECT_EQ(word(file, 14), 0x3333);  // SS
    EXPECT_EQ(word(file, 16), 0x4444);  // SP
    EXPECT_EQ(word(file, 20), 0x2222);  // IP
    EXPECT_EQ(word(file, 22), 0x1111);  // CS
    EXPECT_EQ(word(file, 24), 62);      // relocation table
    for (size_t i = 0; i < mz.relocations.size(); ++i) {
      EXPECT_EQ(word(file, 62 + 4 * i), mz.relocations[i]);
      EXPECT_EQ(word(file, 62 + 4 * i + 2), 0);
    }
    EXPECT_TRUE(std::equal(mz.image.begin(), mz.image.end(), file.begin() + 512));

    // Bytes behind the module (an overlay) are not part of it.
    Bytes withTail = file;
    withTail.insert(withTail.end(), {0xEE, 0xEE, 0xEE});
    for (const Bytes* f : {&file, &withTail}) {
      MzFile back = parseMz(*f);
      EXPECT_EQ(back.image, mz.image);
      EXPECT_EQ(back.relocations, mz.relocations);
      EXPECT_EQ(back.minExtraParagraphs, 5);
      EXPECT_EQ(back.maxExtraParagraphs, 0x1234);
      EXPECT_EQ(back.initialCs, 0x1111);
      EXPECT_EQ(back.initialIp, 0x2222);
      EXPECT_EQ(back.initialSs, 0x3333);
      EXPECT_EQ(back.initialSp, 0x4444);
    }
  }
}

TEST(MzFormat, ReaderTakesRelocationSegmentsInParagraphsAndEitherSignature) {
  Bytes file = writeMz(sampleModule(64));
  file[0] = 'Z';
  file[1] = 'M';
  put16(file, 62, 0x0005);  // 0001:0005 is image offset 21
  put16(file, 64, 0x0001);
  MzFile mz = parseMz(file);
  EXPECT_EQ(mz.relocations[0], 21u);
}

TEST(MzFormat, WriterRefusesWhatItCannotStore) {
  MzFile many = sampleModule(1024);
  many.relocations.assign(113, 0);  // 62 + 4 * 113 passes byte 512
  EXPECT_NE(messageOf<MzError>([&] { writeMz(many); }).find("too many relocations"), std::string::npos);
  many.relocations.assign(112, 0);
  EXPECT_EQ(parseMz(writeMz(many)).relocations.size(), 112u);

  MzFile far = sampleModule(0x10100);
  far.relocations = {0x10000};
  EXPECT_NE(messageOf<MzError>([&] { writeMz(far); }).find("beyond 64 KiB"), std::string::npos);
}

TEST(MzLoad, PlacesTheModuleAppliesFixupsAndZeroesExtraMemory) {
  AddressSpace mem;
  mem.fill(0, AddressSpace::size(), 0xAA);
  MzFile mz;
  mz.image.assign(64, 0x11);
  mz.image[0] = 0x00, mz.image[1] = 0x00;    // 0000 + segment
  mz.image[10] = 0xFF, mz.image[11] = 0xFF;  // FFFF + segment wraps to 16 bits
  mz.image[33] = 0x34, mz.image[34] = 0x12;  // an odd offset
  mz.relocations = {0, 10, 33};
  mz.minExtraParagraphs = 2;
  const uint16_t seg = 0x1235;
  loadMz(mem, mz, seg);

  EXPECT_EQ(mem.rd16(seg, 0), seg);
  EXPECT_EQ(mem.rd16(seg, 10), uint16_t(0xFFFF + seg));
  EXPECT_EQ(mem.rd16(seg, 33), uint16_t(0x1234 + seg));
  for (uint16_t off = 0; off < 64; ++off) {
    if (off <= 1 || off == 10 || off == 11 || off == 33 || off == 34) continue;
    ASSERT_EQ(mem.rd8(seg, off), 0x11) << "image offset " << off;
  }
  for (uint16_t off = 64; off < 96; ++off) ASSERT_EQ(mem.rd8(seg, off), 0) << "extra byte " << off;
  EXPECT_EQ(mem.rd8(seg, 96), 0xAA) << "beyond the minimum extra memory";
  EXPECT_EQ(mem.data()[linear(seg, 0) - 1], 0xAA) << "below the load segment";
}

TEST(MzLoad, RefusesModulesThatDoNotFitAndLeavesMemoryAlone) {
  // At segment FFFF the address space has 0x10010 bytes left.
  struct Case {
    uint32_t image;
    uint16_t minExtra;
    bool fits;
  };
  const Case cases[] = {
      {0x10010, 0, true}, {0x10011, 0, false}, {0x10000, 1, true}, {0x10000, 2, false}, {16, 0xFFFF, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.image) + " bytes and " + std::to_string(c.minExtra) + " extra paragraphs");
    AddressSpace mem;
    MzFile mz;
    mz.image.assign(c.image, 0x5C);
    mz.minExtraParagraphs = c.minExtra;
    if (c.fits) {
      loadMz(mem, mz, 0xFFFF);
      EXPECT_EQ(mem.data()[AddressSpace::size() - 1], c.minExtra ? 0 : 0x5C);
    } else {
      std::string msg = messageOf<MzError>([&] { loadMz(mem, mz, 0xFFFF); });
      EXPECT_NE(msg.find("does not fit at segment FFFF"), std::string::npos) << msg;
      EXPECT_TRUE(std::all_of(mem.data(), mem.data() + AddressSpace::size(), [](uint8_t b) { return b == 0; }));
    }
  }
}

TEST(MzLoad, RefusesFixupsOutsideTheModuleBeforeWritingAnything) {
  for (uint32_t at : {63u, 64u, 0x200000u, 0xFFFFFFFFu}) {
    SCOPED_TRACE("fixup at " + std::to_string(at));
    AddressSpace mem;
    MzFile mz;
    mz.image.assign(64, 0x5C);
    mz.minExtraParagraphs = 4;
    mz.relocations = {0, at};
    std::string msg = messageOf<MzError>([&] { loadMz(mem, mz, 0x1000); });
    EXPECT_NE(msg.find("past the load module"), std::string::npos) << msg;
    EXPECT_EQ(mem.rd8(0x1000, 0), 0);
  }
}

// --- The built-in driver file ------------------------------------------------

TEST(DriverFile, ContainerHasTheDriverHeaderAndFixupsOnTheSegmentWords) {
  const Bytes file = builtinDriverFile();
  const MzFile& mz = builtinDriver();
  ASSERT_GE(file.size(), 512u);
  EXPECT_EQ(file.size(), 512 + mz.image.size());
  EXPECT_EQ(word(file, 8), 32);
  EXPECT_EQ(word(file, 14), 0);  // SS
  EXPECT_EQ(word(file, 16), 0);  // SP
  EXPECT_EQ(word(file, 20), 0);  // IP
  EXPECT_EQ(word(file, 22), 0);  // CS
  EXPECT_EQ(word(file, 12), 0xFFFF);
  EXPECT_EQ(word(file, 10), 33);  // 528 bytes of working space
  EXPECT_GE(word(file, 10) * 16u, layout::kWorkSize);
  EXPECT_EQ(word(file, 24), 62);

  std::multiset<uint32_t> fixups;
  for (unsigned i = 0; i < word(file, 6); ++i) {
    EXPECT_EQ(word(file, 62 + 4 * i + 2), 0) << "relocation " << i;
    fixups.insert(word(file, 62 + 4 * i));
  }
  // One on each export slot's segment word, and one more past the head (where
  // the driver loads its own segment), on a word that is 0 in the file.
  std::multiset<uint32_t> others = fixups;
  for (unsigned slot = layout::kFirstExportSlot; slot < layout::kSlots; ++slot) {
    auto at = others.find(layout::slotOffset(slot) + 2u);
    ASSERT_NE(at, others.end()) << "slot " << slot << " has no fixup";
    others.erase(at);
  }
  ASSERT_EQ(others.size(), 1u);
  EXPECT_GE(*others.begin(), layout::kHeadEnd);

  // As stored: imports empty, export segment words 0, offsets filled in.
  const Bytes image(file.begin() + 512, file.end());
  for (unsigned slot = 0; slot < layout::kSlots; ++slot) {
    uint16_t off = word(image, layout::slotOffset(slot));
    uint16_t seg = word(image, layout::slotOffset(slot) + 2);
    EXPECT_EQ(seg, 0) << "slot " << slot;
    if (slot < layout::kFirstExportSlot) EXPECT_EQ(off, 0) << "slot " << slot;
    else EXPECT_NE(off, 0) << "slot " << slot;
  }
  EXPECT_EQ(word(image, *others.begin()), 0);
  EXPECT_NO_THROW(validateDriver(parseMz(file)));
}

TEST(DriverFile, LoadsFromDiskFixedUpWithTheDriverSegmentAndWorks) {
  test::TempDir dir;
  HostOptions options;
  options.driverFile = dir.write("driver.bin", builtinDriverFile()).string();
  options.bind = false;
  Host host(options);
  for (unsigned slot = 0; slot < layout::kSlots; ++slot) {
    FarPointer p = host.driverSlot(slot);
    if (slot < layout::kFirstExportSlot) EXPECT_TRUE(p.null()) << "slot " << slot;
    else EXPECT_EQ(p.seg, host.driverSegment()) << "slot " << slot;
  }
  for (uint32_t at : builtinDriver().relocations)
    EXPECT_EQ(host.mem().rd16(host.driverSegment(), uint16_t(at)), host.driverSegment()) << "fixup at " << at;
  // The working space behind the image starts out zeroed.
  for (unsigned i = 0; i < layout::kWorkSize; ++i)
    ASSERT_EQ(host.mem().rd8(host.driverSegment(), uint16_t(host.imageSize() + i)), 0);

  ASSERT_TRUE(host.bind());
  host.setCurrentPage(0);
  host.putPixel(5, 7, 0x42);
  EXPECT_EQ(host.getPixel(5, 7), 0x42);
  EXPECT_EQ(host.pageBytes(0)[320 * 7 + 5], 0x42);
}

// --- Files that are refused --------------------------------------------------

struct Corruption {
  const char* name;
  std::function<void(Bytes&)> apply;
  const char* message;  // part of what the error must say
};

// Damage to the container, applied to the built-in driver file.
std::vector<Corruption> containerCorruptions() {
  const size_t image = builtinDriver().image.size();
  return {
      {"empty file", [](Bytes& f) { f.clear(); }, "shorter than the 28-byte header"},
      {"27 bytes", [](Bytes& f) { f.resize(27); }, "only 27 bytes"},
      {"bad signature", [](Bytes& f) { f[0] = 'X'; }, "no MZ signature"},
      {"text file", [](Bytes& f) { f.assign(600, 'a'); }, "no MZ signature"},
      {"last page count above 511", [](Bytes& f) { put16(f, 2, 512); }, "above 511"},
      {"no pages", [](Bytes& f) { put16(f, 4, 0); }, "page count is 0"},
      {"truncated by one byte", [](Bytes& f) { f.pop_back(); }, "truncated"},
      {"truncated to the header", [](Bytes& f) { f.resize(512); }, "truncated"},
      {"header larger than file", [](Bytes& f) { put16(f, 8, uint16_t(f.size() / 16 + 1)); }, "larger than the file"},
      {"header below 28 bytes", [](Bytes& f) { put16(f, 8, 1); }, "below 28 bytes"},
      {"relocation count past header", [](Bytes& f) { put16(f, 6, 113); }, "runs past the header"},
      {"relocation table starts past header", [](Bytes& f) { put16(f, 24, 500); }, "runs past the header"},
      {"relocation table at 0xFFFF", [](Bytes& f) { put16(f, 24, 0xFFFF); }, "runs past the header"},
      {"relocation offset past module", [=](Bytes& f) { put16(f, 62, uint16_t(image - 1)); },
       "points past the load module"},
      {"relocation segment past module", [](Bytes& f) { put16(f, 64, 0x1000); }, "points past the load module"},
  };
}

TEST(DriverFile, DamagedContainersAreRefusedSayingWhatIsWrong) {
  test::TempDir dir;
  for (const Corruption& c : containerCorruptions()) {
    SCOPED_TRACE(c.name);
    Bytes file = builtinDriverFile();
    c.apply(file);
    std::string msg = messageOf<MzError>([&] { parseMz(file); });
    EXPECT_NE(msg.find("malformed MZ file"), std::string::npos) << msg;
    EXPECT_NE(msg.find(c.message), std::string::npos) << msg;

    // The host names the file and passes the reason on.
    HostOptions options;
    options.driverFile = dir.write("bad.bin", file).string();
    std::string hostMsg = messageOf<DriverError>([&] { Host host(options); });
    EXPECT_NE(hostMsg.find(options.driverFile), std::string::npos) << hostMsg;
    EXPECT_NE(hostMsg.find(c.message), std::string::npos) << hostMsg;
  }
}

// Well-formed containers whose load module is not a driver.
std::vector<Corruption> imageCorruptions() {
  // The one fixup past the head, in the driver's code.
  static const uint32_t own = builtinDriver().relocations.back();
  static const std::string twice = "fixup at image offset " + std::to_string(own) + " is listed twice";
  auto image = [](std::function<void(MzFile&)> f) {
    return [f](Bytes& file) {
      MzFile mz = parseMz(file);
      f(mz);
      file = writeMz(mz);
    };
  };
  return {
      {"image shorter than the head", image([](MzFile& mz) {
         mz.image.resize(layout::kHeadEnd - 1);
         std::erase_if(mz.relocations, [](uint32_t at) { return at + 2 > layout::kHeadEnd - 1; });
       }),
       "image of 220 bytes is shorter than the driver's head (221 bytes)"},
      {"image leaves no room for the working space",
       image([](MzFile& mz) { mz.image.resize(0x10000 - layout::kWorkSize + 1); }),
       "no room for the 528-byte working space"},
      {"no jump at offset 0", image([](MzFile& mz) { mz.image[0] = 0xCB; }),
       "does not begin with a near or short jump"},
      {"slot count 53", image([](MzFile& mz) { put16(mz.image, layout::kSlotCount, 53); }), "slot count is 53"},
      {"import slot filled", image([](MzFile& mz) { mz.image[layout::slotOffset(Slot::HostSlot6) + 3] = 1; }),
       "import slots 0..6 are not empty"},
      {"minimum extra memory short of the working space",
       image([](MzFile& mz) { mz.minExtraParagraphs = layout::kWorkSize / 16 - 1; }),
       "does not cover the working space"},
      {"minimum extra memory beyond the segment", image([](MzFile& mz) { mz.minExtraParagraphs = 0xFFFF; }),
       "minimum extra memory of 65535 paragraphs do not fit one segment"},
      {"fixup on the jump", image([](MzFile& mz) { mz.relocations.push_back(1); }),
       "fixup at image offset 1 lies in the driver's head"},
      {"fixup on an import slot's segment word",
       image([](MzFile& mz) { mz.relocations.push_back(layout::slotOffset(Slot::HostSlot6) + 2u); }),
       "fixup at image offset 29 lies in the driver's head"},
      {"fixup on the slot count", image([](MzFile& mz) { mz.relocations.push_back(layout::kSlotCount); }),
       "fixup at image offset 219"},
      {"fixup on an export slot's offset word",
       image([](MzFile& mz) { mz.relocations.push_back(layout::slotOffset(Slot::DrawSprite)); }),
       "fixup at image offset 75"},
      {"fixup on the last byte of the head", image([](MzFile& mz) { mz.relocations.push_back(layout::kHeadEnd - 1); }),
       "fixup at image offset 220"},
      {"no fixups at all", image([](MzFile& mz) { mz.relocations.clear(); }),
       "slot 7's segment word (image offset 33) has no fixup"},
      {"the last fixups dropped", image([](MzFile& mz) { mz.relocations.resize(0x21); }), "has no fixup"},
      {"the last slot's fixup dropped",
       image([](MzFile& mz) { std::erase(mz.relocations, uint32_t(layout::slotOffset(layout::kSlots - 1) + 2)); }),
       "slot 53's segment word (image offset 217) has no fixup"},
      {"a fixup past the head listed twice", image([](MzFile& mz) { mz.relocations.push_back(own); }), twice.c_str()},
      {"a slot's fixup moved onto another slot's segment word", image([](MzFile& mz) {
         std::replace(mz.relocations.begin(), mz.relocations.end(), uint32_t(layout::slotOffset(Slot::DrawSprite) + 2),
                      uint32_t(layout::slotOffset(Slot::NoOp19) + 2));
       }),
       "fixup at image offset 81 is listed twice"},
  };
}

TEST(DriverFile, FilesThatAreNotDriversAreRefusedSayingWhatIsWrong) {
  test::TempDir dir;
  for (const Corruption& c : imageCorruptions()) {
    SCOPED_TRACE(c.name);
    Bytes file = builtinDriverFile();
    c.apply(file);
    MzFile mz = parseMz(file);  // the container itself is fine
    std::string msg = messageOf<DriverError>([&] { validateDriver(mz); });
    EXPECT_NE(msg.find("not a vga13 driver"), std::string::npos) << msg;
    EXPECT_NE(msg.find(c.message), std::string::npos) << msg;

    HostOptions options;
    options.driverFile = dir.write("bad.bin", file).string();
    std::string hostMsg = messageOf<DriverError>([&] { Host host(options); });
    EXPECT_NE(hostMsg.find(c.message), std::string::npos) << hostMsg;
  }
}

// What the loaders do not ask of a driver file: a near jump of the E9 kind,
// a word at 222 giving the image size, a minimum image size, or fixups on
// this driver's own words past the head. Files like these load (whether
// today's driver then works is its own affair).
TEST(DriverFile, WhatTheLoadersDoNotAskOf) {
  auto image = [](std::function<void(MzFile&)> f) {
    MzFile mz = builtinDriver();
    f(mz);
    return mz;
  };
  const std::pair<const char*, MzFile> cases[] = {
      {"a short jump at offset 0", image([](MzFile& mz) { mz.image[0] = 0xEB; })},
      {"the word at 222 not the image size", image([](MzFile& mz) { put16(mz.image, 222, 0x1234); })},
      {"no fixup past the head",
       image([](MzFile& mz) { std::erase_if(mz.relocations, [](uint32_t at) { return at >= layout::kHeadEnd; }); })},
      {"further fixups past the head", image([](MzFile& mz) {
         for (uint32_t at : {221u, 514u, uint32_t(mz.image.size() - 2)}) mz.relocations.push_back(at);
       })},
      {"an image of the head alone", image([](MzFile& mz) {
         mz.image.resize(layout::kHeadEnd);
         std::erase_if(mz.relocations, [](uint32_t at) { return at >= layout::kHeadEnd; });
       })},
  };
  test::TempDir dir;
  for (const auto& [what, mz] : cases) {
    SCOPED_TRACE(what);
    EXPECT_NO_THROW(validateDriver(mz));
    HostOptions options;
    options.driverFile = dir.write("driver.bin", writeMz(mz)).string();
    options.bind = false;
    EXPECT_NO_THROW(Host host(options));
  }
}

// --- A driver file laid out exactly as documented ------------------------------

#ifndef VGA13_MINIMAL_DRIVER
#error the build defines VGA13_MINIMAL_DRIVER (tests/data/minimal_driver.asm, assembled)
#endif

Bytes minimalDriverFile() {
  std::ifstream in(VGA13_MINIMAL_DRIVER, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The file of tests/data/minimal_driver.asm has the documented numbers, so
// that what follows tests the documented layout.
TEST(MinimalDriverFile, HasTheDocumentedLayout) {
  const Bytes file = minimalDriverFile();
  ASSERT_EQ(file.size(), 9994u);
  EXPECT_EQ(word(file, 8), 32);                                    // header paragraphs
  EXPECT_EQ(word(file, 4) * 512u - (512 - word(file, 2)), 9994u);  // pages, bytes in the last
  EXPECT_EQ(word(file, 6), 48);                                    // relocations
  EXPECT_EQ(word(file, 24), 62);                                   // from byte 62
  EXPECT_EQ(word(file, 10), 33);
  EXPECT_EQ(word(file, 12), 0xFFFF);
  for (unsigned at : {14u, 16u, 20u, 22u}) EXPECT_EQ(word(file, at), 0) << "header word at " << at;
  const MzFile mz = parseMz(file);
  EXPECT_EQ(mz.image.size(), 9482u);
  ASSERT_EQ(mz.relocations.size(), 48u);
  for (unsigned i = 0; i < 47; ++i) EXPECT_EQ(mz.relocations[i], 5 + 4 * (7 + i)) << "relocation " << i;
  EXPECT_GE(mz.relocations[47], layout::kHeadEnd);  // in BuildShadeTable's code: mov dx, imm16
  EXPECT_EQ(mz.image[mz.relocations[47] - 1], 0xBA);
  EXPECT_EQ(mz.image[0], 0xE9);
  EXPECT_EQ(word(mz.image, 219), 54);
}

// Both loaders take it: the DOS kit's check (the fixup rule both share, run
// here as the kit runs it), and the library, which binds it and calls it on
// the emulated CPU in both its models.
TEST(MinimalDriverFile, BothLoadersTakeItAndItRunsAs386And8086) {
  const MzFile mz = parseMz(minimalDriverFile());
  auto fixups = std::make_unique<FixupCheck>();
  for (uint32_t at : mz.relocations) EXPECT_EQ(fixups->add(at), nullptr) << "fixup at " << at;
  EXPECT_EQ(fixups->missing(), -1);
  EXPECT_NO_THROW(validateDriver(mz));

  for (CpuModel model : {CpuModel::I386, CpuModel::I8086}) {
    SCOPED_TRACE(model == CpuModel::I8086 ? "8086" : "386");
    HostOptions options;
    options.cpu = CpuKind::Real16;
    options.strict = true;
    options.model = model;
    options.driverFile = VGA13_MINIMAL_DRIVER;
    Host host(options);  // binds
    EXPECT_EQ(host.imageSize(), 9482);
    EXPECT_EQ(host.entryQuery().paragraphs, 626);
    EXPECT_EQ(host.hostSlot(slotIndex(Slot::DrawSprite)).seg, host.driverSegment());
    EXPECT_EQ(host.driverSlot(slotIndex(Slot::PageTable)), host.hostSlot(slotIndex(Slot::PageTable)));
    host.callRegs().ax = 0x1357;
    EXPECT_EQ(host.callSlot(slotIndex(Slot::NoOp19), {}).ax(), 0x1357);
    // The fixup in the code word: the answer's segment is the driver's.
    EXPECT_EQ(host.callSlot(slotIndex(Slot::BuildShadeTable), {0, 0, 0, 0, 0, 0}).pointer(),
              (FarPointer{9482, host.driverSegment()}));
    EXPECT_EQ(host.remapTable(), (FarPointer{9482, host.driverSegment()}));
  }
}

TEST(DriverFile, MissingFileOrFolderIsNamed) {
  test::TempDir dir;
  const std::string absent = (dir / "absent.bin").string(), folder = dir.path().string();
  const std::string fifo = (dir / "fifo").string(), large = (dir / "large.drv").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  std::filesystem::resize_file(dir.write("large.drv", builtinDriverFile()), (1 << 20) + 1);
  const std::pair<std::string, std::string> cases[] = {
      {absent, "cannot read driver file '" + absent + "' (No such file or directory)"},
      {folder, "'" + folder + "': is a folder, not a driver file"},
      {"/dev/zero", "'/dev/zero': is not a regular file, not a driver file"},
      {fifo, "'" + fifo + "': is not a regular file, not a driver file"},
      {large, "'" + large + "': is 1048577 bytes, larger than a driver file may be (1 MiB)"},
  };
  for (const auto& [file, says] : cases) {
    HostOptions options;
    options.driverFile = file;
    EXPECT_EQ(messageOf<DriverError>([&] { Host host(options); }), says);
  }
}

TEST(DriverFile, EveryTruncationIsRefused) {
  const Bytes file = builtinDriverFile();
  unsigned accepted = 0;
  size_t firstAccepted = 0;
  for (size_t n = 0; n < file.size(); ++n) {
    try {
      parseMz(std::span<const uint8_t>(file.data(), n));
      if (accepted++ == 0) firstAccepted = n;
    } catch (const MzError&) {
    }
  }
  EXPECT_EQ(accepted, 0u) << "first accepted length: " << firstAccepted;
}

// Every header byte, and every byte of the head, set to a few values: the
// file is loaded, or refused by the reader, the driver check or the loader,
// and nothing else happens.
TEST(DriverFile, ByteDamageIsLoadedOrRefusedCleanly) {
  const Bytes original = builtinDriverFile();
  const size_t headEnd = 512 + layout::kStateEnd;
  AddressSpace mem;
  unsigned loaded = 0, refused = 0;
  for (size_t at = 0; at < headEnd; at = at < 128 ? at + 1 : at + 5) {
    for (uint8_t v : {0x00, 0x01, 0x7F, 0x80, 0xFF}) {
      Bytes file = original;
      if (file[at] == v) continue;
      file[at] = v;
      try {
        MzFile mz = parseMz(file);
        validateDriver(mz);
        loadMz(mem, mz, 0x1000);
        ++loaded;
      } catch (const MzError&) {
        ++refused;
      } catch (const DriverError&) {
        ++refused;
      }
    }
  }
  EXPECT_GT(refused, 0u);
  EXPECT_GT(loaded, 0u);
}

}  // namespace
}  // namespace vga13
