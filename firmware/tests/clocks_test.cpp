// The clock set-up (clocks.c) against a model of the clock registers it writes, written from
// the datasheet's chapter 8 and pico-sdk's public register headers (hardware/regs/clocks.h,
// pll.h, xosc.h, ticks.h, resets.h, addressmap.h), not from the firmware. The model starts
// in the state the boot ROM leaves (clk_ref from the ring oscillator divided by 5, as the
// A3 boot ROM does for every boot outcome), lets oscillators start and PLLs lock only when
// they are set up within their limits, and records what the firmware does wrong (a glitching
// mux switch, a wait that would never end). The test then reads every frequency back through
// the datasheet's formulas and checks them: clk_usb 48 MHz, clk_sys at least 1.1 x clk_usb
// (erratum RP2350-E12), the watchdog tick 1 us, SysTick one interrupt per millisecond of the
// real clk_sys.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

extern "C" {
#include "clock_plan.h"
#include "clocks.h"
}

namespace {

// Addresses and fields, from the headers named above.
constexpr uintptr_t kClocks = 0x40010000u, kResets = 0x40020000u, kXosc = 0x40048000u;
constexpr uintptr_t kPllSys = 0x40050000u, kPllUsb = 0x40058000u, kTicks = 0x40108000u;
constexpr uintptr_t kRefCtrl = kClocks + 0x30, kRefDiv = kClocks + 0x34, kRefSelected = kClocks + 0x38;
constexpr uintptr_t kSysCtrl = kClocks + 0x3c, kSysDiv = kClocks + 0x40, kSysSelected = kClocks + 0x44;
constexpr uintptr_t kPeriCtrl = kClocks + 0x48, kPeriDiv = kClocks + 0x4c;
constexpr uintptr_t kUsbCtrl = kClocks + 0x60, kUsbDiv = kClocks + 0x64;
constexpr uintptr_t kResetsReset = kResets + 0x0, kResetsDone = kResets + 0x8;
constexpr uint32_t kResetPllSys = 1u << 14, kResetPllUsb = 1u << 15;
constexpr uintptr_t kXoscCtrl = kXosc + 0x0, kXoscStatus = kXosc + 0x4, kXoscStartup = kXosc + 0xc;
constexpr uintptr_t kPllCs = 0x0, kPllPwr = 0x4, kPllFbdiv = 0x8, kPllPrim = 0xc;
constexpr uintptr_t kWatchdogTickCtrl = kTicks + 0x30, kWatchdogTickCycles = kTicks + 0x34;
constexpr uintptr_t kSystCsr = 0xe000e010u, kSystRvr = 0xe000e014u, kSystCvr = 0xe000e018u;
constexpr uint32_t kGenEnable = 1u << 11, kGenEnabled = 1u << 28;  // CLK_USB_CTRL / CLK_PERI_CTRL

constexpr double kXoscHz = 12e6;  // the Pico 2's crystal
constexpr double kRoscHz = 11e6;  // nominal; only matters before the switch to the crystal

class ClockModel {
 public:
  ClockModel() {
    // Reset values from the register lists, except what the boot ROM changed.
    regs_[kRefCtrl] = 0x0;           // clk_ref from the ring oscillator
    regs_[kRefDiv] = 5u << 16;       // the A3 boot ROM's divider (Appendix C)
    regs_[kSysCtrl] = 0x41;          // AUXSRC = ROSC, SRC = aux
    regs_[kSysDiv] = 1u << 16;
    regs_[kPeriDiv] = 1u << 16;
    regs_[kUsbDiv] = 1u << 16;
    regs_[kResetsReset] = kResetPllSys | kResetPllUsb;
    for (uintptr_t pll : {kPllSys, kPllUsb}) ResetPll(pll);
  }

  uint32_t Read(uintptr_t addr) {
    uint32_t v = Value(addr);
    // A wait loop reads the same status again and again; a condition that cannot come true
    // would hang the board. Record it and let the loop go on.
    if (addr == lastRead_ && v == lastValue_) {
      if (++repeats_ == 1000) {
        violations_.push_back("waits for ever on register 0x" + Hex(addr));
        v = 0xffffffffu;
      }
    } else {
      repeats_ = 0;
    }
    lastRead_ = addr;
    lastValue_ = v;
    return v;
  }

  void Write(uintptr_t addr, uint32_t value) {
    uintptr_t base = addr & ~uintptr_t{0x3000};
    if (addr >= 0xe0000000u) base = addr;  // the processor's own registers have no aliases
    uint32_t old = regs_[base], now = value;
    switch (base == addr ? 0u : unsigned((addr >> 12) & 3u)) {
      case 1: now = old ^ value; break;
      case 2: now = old | value; break;
      case 3: now = old & ~value; break;
    }
    Check(base, old, now);
    regs_[base] = now;
    written_[base] = now;
    if (base == kResetsReset) {
      if ((now & kResetPllSys) && !(old & kResetPllSys)) ResetPll(kPllSys);
      if ((now & kResetPllUsb) && !(old & kResetPllUsb)) ResetPll(kPllUsb);
    }
  }

  // Frequencies through the datasheet's formulas.
  double Xosc() const { return XoscStable() ? kXoscHz : 0; }
  double PllOut(uintptr_t pll) const {
    if (!PllLocked(pll)) return 0;
    uint32_t pwr = regs_.at(pll + kPllPwr), prim = regs_.at(pll + kPllPrim);
    if (pwr & (1u << 3)) return 0;  // POSTDIVPD
    return Vco(pll) / (((prim >> 16) & 7u) * ((prim >> 12) & 7u));
  }
  double Vco(uintptr_t pll) const {
    return Xosc() / (regs_.at(pll + kPllCs) & 0x3fu) * (regs_.at(pll + kPllFbdiv) & 0xfffu);
  }
  double ClkRef() const {
    uint32_t ctrl = reg(kRefCtrl), div = (reg(kRefDiv) >> 16) & 0xffu;
    double src = 0;
    switch (ctrl & 3u) {
      case 0: src = kRoscHz; break;
      case 1: src = (ctrl >> 5 & 3u) == 0 ? PllOut(kPllUsb) : 0; break;
      case 2: src = Xosc(); break;
      case 3: src = 32768; break;
    }
    return src / (div == 0 ? 256 : div);
  }
  double ClkSys() const {
    uint32_t ctrl = reg(kSysCtrl), div = reg(kSysDiv);
    double src = (ctrl & 1u) ? SysAux(ctrl >> 5 & 7u) : ClkRef();
    double d = ((div >> 16) == 0 ? 65536.0 : double(div >> 16)) + (div & 0xffffu) / 65536.0;
    return src / d;
  }
  double ClkUsb() const {
    uint32_t ctrl = reg(kUsbCtrl), div = (reg(kUsbDiv) >> 16) & 0xfu;
    if (!(ctrl & kGenEnable)) return 0;
    double src[] = {PllOut(kPllUsb), PllOut(kPllSys), kRoscHz, Xosc(), 0, 0, 0, 0};
    return src[ctrl >> 5 & 7u] / (div == 0 ? 16 : div);
  }
  double ClkPeri() const {
    uint32_t ctrl = reg(kPeriCtrl), div = (reg(kPeriDiv) >> 16) & 3u;
    if (!(ctrl & kGenEnable)) return 0;
    double src[] = {ClkSys(), PllOut(kPllSys), PllOut(kPllUsb), kRoscHz, Xosc(), 0, 0, 0};
    return src[ctrl >> 5 & 7u] / (div == 0 ? 4 : div);
  }
  double WatchdogTick() const {
    uint32_t cycles = reg(kWatchdogTickCycles) & 0x1ffu;
    return (reg(kWatchdogTickCtrl) & 1u) && cycles ? ClkRef() / cycles : 0;
  }

  uint32_t reg(uintptr_t addr) const {
    auto it = regs_.find(addr);
    return it == regs_.end() ? 0u : it->second;
  }
  const std::map<uintptr_t, uint32_t>& Written() const { return written_; }
  const std::vector<std::string>& Violations() const { return violations_; }

 private:
  static std::string Hex(uintptr_t v) {
    char b[20];
    snprintf(b, sizeof b, "%lx", static_cast<unsigned long>(v));
    return b;
  }
  void ResetPll(uintptr_t pll) {
    regs_[pll + kPllCs] = 0x1;
    regs_[pll + kPllPwr] = 0x2d;
    regs_[pll + kPllFbdiv] = 0;
    regs_[pll + kPllPrim] = 0x77000;
  }
  bool XoscStable() const {
    uint32_t ctrl = reg(kXoscCtrl);
    return (ctrl & 0xfffu) == 0xaa0u && (ctrl >> 12 & 0xfffu) == 0xfabu;  // 1-15 MHz, ENABLE
  }
  bool PllLocked(uintptr_t pll) const {
    if (reg(kResetsReset) & (pll == kPllSys ? kResetPllSys : kResetPllUsb)) return false;
    uint32_t pwr = reg(pll + kPllPwr), refdiv = reg(pll + kPllCs) & 0x3fu, fbdiv = reg(pll + kPllFbdiv);
    if (pwr & 0x21u || refdiv == 0 || !XoscStable()) return false;  // PD, VCOPD
    // pll.h: reference at least 5 MHz, feedback divider 16-320, VCO 750-1600 MHz.
    double vco = Vco(pll);
    return kXoscHz / refdiv >= 5e6 && fbdiv >= 16 && fbdiv <= 320 && vco >= 750e6 && vco <= 1600e6;
  }
  double SysAux(uint32_t auxsrc) const {
    double src[] = {PllOut(kPllSys), PllOut(kPllUsb), kRoscHz, Xosc(), 0, 0, 0, 0};
    return src[auxsrc];
  }
  uint32_t Value(uintptr_t addr) const {
    switch (addr) {
      case kResetsDone: return ~reg(kResetsReset);
      case kXoscStatus: return XoscStable() ? 1u << 31 : 0u;
      case kPllSys + kPllCs: return reg(addr) | (PllLocked(kPllSys) ? 1u << 31 : 0u);
      case kPllUsb + kPllCs: return reg(addr) | (PllLocked(kPllUsb) ? 1u << 31 : 0u);
      case kRefSelected: return 1u << (reg(kRefCtrl) & 3u);  // one-hot, glitchless mux
      case kSysSelected: return 1u << (reg(kSysCtrl) & 1u);
      case kUsbCtrl: return reg(addr) | (reg(addr) & kGenEnable ? kGenEnabled : 0u);
      case kPeriCtrl: return reg(addr) | (reg(addr) & kGenEnable ? kGenEnabled : 0u);
      default: return reg(addr);
    }
  }
  // What the register descriptions forbid.
  void Check(uintptr_t addr, uint32_t old, uint32_t now) {
    uint32_t auxChanged = (old ^ now) & 0xe0u;
    if (addr == kSysCtrl && auxChanged && (old & 1u) && (now & 1u))
      violations_.push_back("clk_sys AUXSRC changed while clk_sys runs from it (glitches)");
    if ((addr == kUsbCtrl || addr == kPeriCtrl) && auxChanged && (old & kGenEnable))
      violations_.push_back("AUXSRC of an enabled clock generator changed (glitches)");
    if (addr == kRefCtrl && (now & 3u) == 2u && !XoscStable())
      violations_.push_back("clk_ref switched to the crystal before it is stable");
    if (addr == kSysCtrl && (now & 1u) && !(old & 1u) && SysAux(now >> 5 & 7u) == 0)
      violations_.push_back("clk_sys switched to an aux source that is not running");
    if ((addr == kPllSys + kPllPrim || addr == kPllUsb + kPllPrim) && (now >> 16 & 7u) * (now >> 12 & 7u) == 0)
      violations_.push_back("PLL post divider 0");
  }

  std::map<uintptr_t, uint32_t> regs_, written_;
  std::vector<std::string> violations_;
  uintptr_t lastRead_ = 0;
  uint32_t lastValue_ = 0;
  int repeats_ = 0;
};

ClockModel* g_model = nullptr;

}  // namespace

extern "C" uint32_t qc_sim_read(uintptr_t addr) { return g_model->Read(addr); }
extern "C" void qc_sim_write(uintptr_t addr, uint32_t value) { g_model->Write(addr, value); }
extern "C" {
uint8_t qc_sim_dpram[0x1000];
}

namespace {

TEST(Clocks, EveryClockReadsBackAsPlannedAndWithinItsLimits) {
  ClockModel model;
  g_model = &model;
  clocks_init();
  g_model = nullptr;
  for (const std::string& v : model.Violations()) ADD_FAILURE() << v;

  // The registers the firmware wrote, as they ended up.
  struct Row { const char* name; uintptr_t addr; };
  const Row rows[] = {
      {"XOSC_CTRL", kXoscCtrl}, {"XOSC_STARTUP", kXoscStartup},
      {"CLK_REF_CTRL", kRefCtrl}, {"CLK_REF_DIV", kRefDiv},
      {"PLL_SYS CS", kPllSys + kPllCs}, {"PLL_SYS FBDIV_INT", kPllSys + kPllFbdiv},
      {"PLL_SYS PWR", kPllSys + kPllPwr}, {"PLL_SYS PRIM", kPllSys + kPllPrim},
      {"PLL_USB CS", kPllUsb + kPllCs}, {"PLL_USB FBDIV_INT", kPllUsb + kPllFbdiv},
      {"PLL_USB PWR", kPllUsb + kPllPwr}, {"PLL_USB PRIM", kPllUsb + kPllPrim},
      {"CLK_SYS_CTRL", kSysCtrl}, {"CLK_SYS_DIV", kSysDiv},
      {"CLK_USB_CTRL", kUsbCtrl}, {"CLK_USB_DIV", kUsbDiv}, {"CLK_PERI_CTRL", kPeriCtrl},
      {"WATCHDOG tick CTRL", kWatchdogTickCtrl}, {"WATCHDOG tick CYCLES", kWatchdogTickCycles},
      {"SYST_RVR", kSystRvr}, {"SYST_CVR", kSystCvr}, {"SYST_CSR", kSystCsr},
  };
  for (const Row& r : rows) {
    auto it = model.Written().find(r.addr);
    EXPECT_TRUE(it != model.Written().end()) << r.name << " never written";
    if (it != model.Written().end()) printf("  %-22s 0x%08x\n", r.name, it->second);
  }

  const double ref = model.ClkRef(), sys = model.ClkSys(), usb = model.ClkUsb();
  printf("  clk_ref %.3f MHz, clk_sys %.3f MHz (VCO %.0f), clk_usb %.3f MHz (VCO %.0f), clk_peri %.3f MHz\n",
         ref / 1e6, sys / 1e6, model.Vco(kPllSys) / 1e6, usb / 1e6, model.Vco(kPllUsb) / 1e6,
         model.ClkPeri() / 1e6);
  EXPECT_EQ(ref, 12e6) << "clk_ref straight from the crystal (CLK_REF_DIV 1)";
  EXPECT_EQ(model.WatchdogTick(), 1e6) << "the boot ROM's reboot() counts watchdog ticks of 1 us";
  EXPECT_EQ(usb, 48e6) << "full-speed USB needs exactly 48 MHz";
  EXPECT_GE(sys, 1.1 * usb) << "erratum RP2350-E12: clk_sys at least 10 % faster than clk_usb";
  EXPECT_LE(sys, 150e6) << "the RP2350's rated clk_sys at the default core voltage";
  EXPECT_EQ(sys, double(CLK_SYS_HZ)) << "clock_plan.h, used for delays, says what really runs";
  EXPECT_EQ(usb, double(CLK_USB_HZ));
  EXPECT_EQ(model.ClkPeri(), sys);

  // SysTick on the processor clock (CLKSOURCE), one interrupt (TICKINT) per millisecond.
  EXPECT_EQ(model.reg(kSystCsr) & 0x7u, 0x7u);
  EXPECT_EQ(sys / (model.reg(kSystRvr) + 1.0), 1000.0) << "SYST_RVR from the real clk_sys";
  EXPECT_LE(model.reg(kSystRvr), 0xffffffu) << "24-bit reload";
}

}  // namespace
