#include "tools/demo/soak.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "host/isa.h"
#include "scene/scene.h"
#include "tools/demo/demo.h"

namespace vga13 {
namespace {

uint32_t crcBytes(uint32_t crc, const uint8_t* p, size_t n) { return uint32_t(crc32(crc, p, uInt(n))); }

uint32_t crcWord(uint32_t crc, uint32_t v) {
  const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  return crcBytes(crc, b, 4);
}

uint32_t crcState(uint32_t crc, Host& host) {
  for (unsigned w = 0; w < 8; w += 2) crc = crcBytes(crc, host.pageBytes(w).data(), 64000);
  return crcBytes(crc, host.dac().state().data(), 768);
}

// One host running the soak.
struct Runner {
  Host host;
  ScenePort port;
  scene::Soak soak;
  uint32_t crc = uint32_t(crc32(0, nullptr, 0));
  Runner(const HostOptions& o, uint32_t seed) : host(o), port(host), soak(port, seed) {}
};

}  // namespace

uint32_t soakCrc(const HostOptions& options, uint32_t ops, uint32_t seed) {
  Runner r(options, seed);
  for (uint32_t k = 0; k < ops; ++k) r.crc = crcWord(r.crc, r.soak.step(k));
  return crcState(r.crc, r.host);
}

std::vector<SoakVariant> soakVariants(bool withEmulated, const std::string& extraDriver) {
  std::vector<SoakVariant> v;
  for (int l = int(cpuIsa()); l >= int(Isa::Portable); --l) {
    SoakVariant n;
    n.options.isa = Isa(l);
    n.name = std::string("native_") + isaName(n.options.isa);
    v.push_back(n);
  }
  if (withEmulated) {
    for (CpuModel m : {CpuModel::I386, CpuModel::I8086}) {
      SoakVariant e;
      e.name = m == CpuModel::I8086 ? "real16_8086" : "real16";
      e.options.cpu = CpuKind::Real16;
      e.options.strict = true;
      e.options.model = m;
      v.push_back(e);
    }
  }
  if (withEmulated && !extraDriver.empty()) {
    SoakVariant f;
    f.name = "extra";
    f.options.cpu = CpuKind::Real16;
    f.options.strict = true;
    f.options.driverFile = extraDriver;
    v.push_back(f);
  }
  return v;
}

SoakComparison compareSoak(const std::vector<SoakVariant>& variants, uint32_t ops, uint32_t seed) {
  std::vector<std::unique_ptr<Runner>> runs;
  runs.reserve(variants.size());
  for (const SoakVariant& v : variants) runs.push_back(std::make_unique<Runner>(v.options, seed));
  SoakComparison out;
  auto differs = [&](uint32_t k, const std::string& what) {
    out.firstDiffering = k;
    out.what = what;
    return out;
  };
  for (uint32_t k = 0; k < ops; ++k) {
    std::vector<uint32_t> answers;
    for (auto& r : runs) {
      answers.push_back(r->soak.step(k));
      r->crc = crcWord(r->crc, answers.back());
    }
    for (size_t i = 1; i < runs.size(); ++i) {
      const std::string pair = variants[0].name + " and " + variants[i].name;
      if (answers[i] != answers[0]) return differs(k, pair + " answer differently");
      for (unsigned w = 0; w < 8; w += 2) {
        auto a = runs[0]->host.pageBytes(w), b = runs[i]->host.pageBytes(w);
        if (std::memcmp(a.data(), b.data(), 64000) == 0) continue;
        size_t at = 0;
        while (a[at] == b[at]) ++at;
        char where[96];
        std::snprintf(where, sizeof where, " differ on PageTable word %u at (%zu, %zu)", w, at % 320, at / 320);
        return differs(k, pair + where);
      }
      if (runs[0]->host.dac().state() != runs[i]->host.dac().state()) return differs(k, pair + " differ in the DAC");
    }
  }
  for (auto& r : runs) out.crcs.push_back(crcState(r->crc, r->host));
  return out;
}

}  // namespace vga13
