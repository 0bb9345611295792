/*
 * The RP2350 registers this firmware touches, each with the datasheet section that defines
 * it ("RP2350 Datasheet", Raspberry Pi Ltd). Nothing else of the chip is used.
 */
#ifndef QC_FIRMWARE_RP2350_H
#define QC_FIRMWARE_RP2350_H

#include <stdint.h>

/*
 * Every register access goes through reg_read/reg_write. On the chip they are plain volatile
 * accesses; in the host tests of the drivers (QC_REGISTER_SIM) they go to a model of the
 * hardware (tests/), which keeps its own state and answers reads the way the register
 * descriptions say, and the USB DPRAM is an array of the test's.
 */
#ifdef QC_REGISTER_SIM
#ifdef __cplusplus
extern "C" {
#endif
extern uint8_t qc_sim_dpram[0x1000];
uint32_t qc_sim_read(uintptr_t addr);
void qc_sim_write(uintptr_t addr, uint32_t value);
#ifdef __cplusplus
}
#endif
static inline uint32_t reg_read(uintptr_t addr) { return qc_sim_read(addr); }
static inline void reg_write(uintptr_t addr, uint32_t value) { qc_sim_write(addr, value); }
#else
static inline uint32_t reg_read(uintptr_t addr) { return *(volatile uint32_t *)addr; }
static inline void reg_write(uintptr_t addr, uint32_t value) { *(volatile uint32_t *)addr = value; }
#endif

/* 2.1.3 Atomic register access: the same register at +0x1000 XORs, +0x2000 sets, +0x3000
 * clears the bits written. */
static inline void reg_xor(uintptr_t addr, uint32_t bits) { reg_write(addr + 0x1000u, bits); }
static inline void reg_set(uintptr_t addr, uint32_t bits) { reg_write(addr + 0x2000u, bits); }
static inline void reg_clr(uintptr_t addr, uint32_t bits) { reg_write(addr + 0x3000u, bits); }

/* 2.2 Address map (2.2.2 XIP, 2.2.3 SRAM, 2.2.4 APB, 2.2.5 AHB, 2.2.6 SIO). */
#define XIP_BASE 0x10000000u
#define SRAM_BASE 0x20000000u
#define SRAM_END 0x20082000u
#define SYSINFO_BASE 0x40000000u
#define CLOCKS_BASE 0x40010000u
#define RESETS_BASE 0x40020000u
#define IO_BANK0_BASE 0x40028000u
#define IO_QSPI_BASE 0x40030000u
#define PADS_BANK0_BASE 0x40038000u
#define XOSC_BASE 0x40048000u
#define PLL_SYS_BASE 0x40050000u
#define PLL_USB_BASE 0x40058000u
#define OTP_BASE 0x40120000u
#define OTP_DATA_BASE 0x40130000u /* 13.1: ECC read alias, 2 rows per word */
#ifdef QC_REGISTER_SIM
#define USBCTRL_DPRAM_BASE ((uintptr_t)qc_sim_dpram)
#else
#define USBCTRL_DPRAM_BASE 0x50100000u
#endif
#define USBCTRL_REGS_BASE 0x50110000u
#define SIO_BASE 0xd0000000u

/* 8.5.2 TICKS: the watchdog's tick generator divides clk_ref (CYCLES) into 1 us ticks. */
#define TICKS_BASE 0x40108000u
#define TICKS_WATCHDOG_CTRL (TICKS_BASE + 0x30u)
#define TICKS_WATCHDOG_CYCLES (TICKS_BASE + 0x34u)
#define TICKS_CTRL_ENABLE 1u

/* 12.15.1 SYSINFO: CHIP_ID bits 31:28 REVISION. Appendix C: A2 reads 0x2, A3 0x3, A4 0x8. */
#define SYSINFO_CHIP_ID (SYSINFO_BASE + 0x00u)
#define CHIP_ID_REVISION(v) ((v) >> 28)

/* 7.5.3 RESETS: RESET (1 = held in reset) and RESET_DONE. */
#define RESETS_RESET (RESETS_BASE + 0x0u)
#define RESETS_RESET_DONE (RESETS_BASE + 0x8u)
#define RESET_IO_BANK0 (1u << 6)
#define RESET_IO_QSPI (1u << 7)
#define RESET_PADS_BANK0 (1u << 9)
#define RESET_PLL_SYS (1u << 14)
#define RESET_PLL_USB (1u << 15)
#define RESET_USBCTRL (1u << 28)

/* 8.2.8 XOSC registers. */
#define XOSC_CTRL (XOSC_BASE + 0x00u)
#define XOSC_STATUS (XOSC_BASE + 0x04u)
#define XOSC_STARTUP (XOSC_BASE + 0x0cu)
#define XOSC_CTRL_FREQ_RANGE_1_15MHZ 0xaa0u
#define XOSC_CTRL_ENABLE (0xfabu << 12)
#define XOSC_STATUS_STABLE (1u << 31)

/* 8.6.5 PLL registers, the same in both instances (hardware/regs/pll.h). Limits: reference
 * (XOSC / REFDIV) at least 5 MHz, FBDIV 16-320, VCO 750-1600 MHz, post dividers 1-7; the
 * output is VCO / (POSTDIV1 * POSTDIV2). */
#define PLL_CS(base) ((base) + 0x00u)
#define PLL_PWR(base) ((base) + 0x04u)
#define PLL_FBDIV_INT(base) ((base) + 0x08u)
#define PLL_PRIM(base) ((base) + 0x0cu)
#define PLL_CS_LOCK (1u << 31)
#define PLL_PWR_PD (1u << 0)
#define PLL_PWR_POSTDIVPD (1u << 3)
#define PLL_PWR_VCOPD (1u << 5)
#define PLL_PRIM_POSTDIV1(n) ((uint32_t)(n) << 16)
#define PLL_PRIM_POSTDIV2(n) ((uint32_t)(n) << 12)

/* 8.1.7 CLOCKS registers (hardware/regs/clocks.h). A divided clock runs at its source /
 * DIV.INT (plus DIV.FRAC / 65536 where there is one). SRC switches through a glitchless mux
 * (ref and sys only, acknowledged in *_SELECTED); AUXSRC glitches when changed while it is
 * in use, so a generator is stopped first (CTRL.ENABLED shows when it has stopped). */
#define CLK_REF_CTRL (CLOCKS_BASE + 0x30u)
#define CLK_REF_DIV (CLOCKS_BASE + 0x34u)   /* INT in bits 23:16 */
#define CLK_REF_SELECTED (CLOCKS_BASE + 0x38u)
#define CLK_SYS_CTRL (CLOCKS_BASE + 0x3cu)
#define CLK_SYS_DIV (CLOCKS_BASE + 0x40u)   /* INT in bits 31:16, FRAC 15:0 */
#define CLK_SYS_SELECTED (CLOCKS_BASE + 0x44u)
#define CLK_PERI_CTRL (CLOCKS_BASE + 0x48u)
#define CLK_PERI_DIV (CLOCKS_BASE + 0x4cu)  /* INT in bits 17:16 */
#define CLK_USB_CTRL (CLOCKS_BASE + 0x60u)
#define CLK_USB_DIV (CLOCKS_BASE + 0x64u)   /* INT in bits 19:16 */
#define CLK_REF_SRC_XOSC 0x2u            /* CLK_REF_CTRL.SRC = XOSC_CLKSRC */
#define CLK_SYS_SRC_REF 0x0u             /* CLK_SYS_CTRL.SRC = CLK_REF */
#define CLK_SYS_SRC_AUX 0x1u             /* CLK_SYS_CTRL.SRC = CLKSRC_CLK_SYS_AUX */
#define CLK_SYS_AUXSRC_PLL_SYS (0x0u << 5)
#define CLK_PERI_AUXSRC_CLK_SYS (0x0u << 5)
#define CLK_USB_AUXSRC_PLL_USB (0x0u << 5)
#define CLK_CTRL_ENABLE (1u << 11)
#define CLK_CTRL_ENABLED (1u << 28)      /* status: the generator is running */
#define CLK_DIV_INT1 (1u << 16)          /* integer divisor 1: INT starts at bit 16 in all four */

/* 9.11.1 IO_BANK0: GPIOn_CTRL at 0x004 + 8n, FUNCSEL 5 = SIO (9.4). */
#define IO_BANK0_GPIO_CTRL(n) (IO_BANK0_BASE + 0x004u + 8u * (n))
#define GPIO_FUNC_SIO 5u

/* 9.11.3 PADS_BANK0: GPIOn at 0x04 + 4n; ISO (bit 8) must be cleared after configuring. */
#define PADS_BANK0_GPIO(n) (PADS_BANK0_BASE + 0x04u + 4u * (n))
#define PADS_ISO (1u << 8)
#define PADS_OD (1u << 7)
#define PADS_IE (1u << 6)

/* 9.11.2 IO_QSPI: GPIO_QSPI_SS_CTRL, OEOVER in bits 15:14 (0 normal, 2 disable output). */
#define IO_QSPI_SS_CTRL (IO_QSPI_BASE + 0x01cu)
#define IO_QSPI_OEOVER_MASK (3u << 14)
#define IO_QSPI_OEOVER_DISABLE (2u << 14)

/* 3.1.11 SIO registers. GPIO_HI_IN bit 27 is the QSPI CSn input. */
#define SIO_GPIO_HI_IN (SIO_BASE + 0x008u)
#define SIO_GPIO_OUT_SET (SIO_BASE + 0x018u)
#define SIO_GPIO_OUT_CLR (SIO_BASE + 0x020u)
#define SIO_GPIO_OUT_XOR (SIO_BASE + 0x028u)
#define SIO_GPIO_OE_SET (SIO_BASE + 0x038u)
#define SIO_GPIO_HI_IN_QSPI_CSN (1u << 27)

/* 13.9 OTP: SW_LOCKn at 4n; SEC bits 1:0, NSEC bits 3:2 (writes are OR'd in). */
#define OTP_SW_LOCK(page) (OTP_BASE + 4u * (page))
#define OTP_SW_LOCK_NSEC_INACCESSIBLE (3u << 2)
/* OTP DEBUGEN (0x150) lets Secure code re-enable debug features that the CRIT1 flags turned
 * off; DEBUGEN_LOCK (0x154, hardware/regs/otp.h) freezes its bits until a cold reset. Bits:
 * PROC0 0, PROC0_SECURE 1, PROC1 2, PROC1_SECURE 3, MISC 8. */
#define OTP_DEBUGEN_LOCK (OTP_BASE + 0x154u)
#define OTP_DEBUGEN_ALL 0x10fu

/* 12.7.3.7 USB DPRAM layout and 12.7.5 USB registers. */
#define USB_DPRAM_SIZE 0x1000u
#define USB_SETUP_PACKET (USBCTRL_DPRAM_BASE + 0x000u)
#define USB_EP_IN_CTRL(ep) (USBCTRL_DPRAM_BASE + 0x008u * (ep))        /* ep >= 1 */
#define USB_EP_OUT_CTRL(ep) (USBCTRL_DPRAM_BASE + 0x008u * (ep) + 4u)  /* ep >= 1 */
#define USB_EP_IN_BUF_CTRL(ep) (USBCTRL_DPRAM_BASE + 0x080u + 8u * (ep))
#define USB_EP_OUT_BUF_CTRL(ep) (USBCTRL_DPRAM_BASE + 0x084u + 8u * (ep))
#define USB_EP0_BUFFER (USBCTRL_DPRAM_BASE + 0x100u)
#define USB_DATA_BUFFERS (USBCTRL_DPRAM_BASE + 0x180u)

#define USB_EP_CTRL_ENABLE (1u << 31)
#define USB_EP_CTRL_INT_PER_BUFFER (1u << 29)
#define USB_EP_CTRL_TYPE_BULK (2u << 26)
#define USB_EP_CTRL_TYPE_INTERRUPT (3u << 26)

#define USB_BUF_FULL (1u << 15)
#define USB_BUF_LAST (1u << 14)
#define USB_BUF_DATA1 (1u << 13)
#define USB_BUF_STALL (1u << 11)
#define USB_BUF_AVAILABLE (1u << 10)
#define USB_BUF_LEN_MASK 0x3ffu

/* Offsets as in pico-sdk's hardware/regs/usb.h. SIE_STATUS, BUFF_STATUS and EP_ABORT_DONE
 * bits are write-1-to-clear. INTR is the raw interrupt status, INTE the enable (0 after
 * reset), INTF the force, and INTS = (INTR & INTE) | INTF. */
#define USB_ADDR_ENDP (USBCTRL_REGS_BASE + 0x000u)
#define USB_MAIN_CTRL (USBCTRL_REGS_BASE + 0x040u)
#define USB_SIE_CTRL (USBCTRL_REGS_BASE + 0x04cu)
#define USB_SIE_STATUS (USBCTRL_REGS_BASE + 0x050u)
#define USB_BUFF_STATUS (USBCTRL_REGS_BASE + 0x058u)
#define USB_EP_ABORT (USBCTRL_REGS_BASE + 0x060u)
#define USB_EP_ABORT_DONE (USBCTRL_REGS_BASE + 0x064u)
#define USB_EP_STALL_ARM (USBCTRL_REGS_BASE + 0x068u)
#define USB_MUXING (USBCTRL_REGS_BASE + 0x074u)
#define USB_PWR (USBCTRL_REGS_BASE + 0x078u)
#define USB_INTR (USBCTRL_REGS_BASE + 0x08cu)
#define USB_INTE (USBCTRL_REGS_BASE + 0x090u)
#define USB_INTF (USBCTRL_REGS_BASE + 0x094u)
#define USB_INTS (USBCTRL_REGS_BASE + 0x098u)

#define USB_MAIN_CTRL_CONTROLLER_EN (1u << 0)
#define USB_MAIN_CTRL_PHY_ISO (1u << 2)      /* 12.7.2: resets to 1, must be cleared */
#define USB_SIE_CTRL_EP0_INT_1BUF (1u << 29)
#define USB_SIE_CTRL_PULLUP_EN (1u << 16)
#define USB_SIE_STATUS_BUS_RESET (1u << 19)
#define USB_SIE_STATUS_SETUP_REC (1u << 17)
#define USB_MUXING_TO_PHY (1u << 0)
#define USB_MUXING_SOFTCON (1u << 3)
#define USB_PWR_VBUS_DETECT (1u << 2)
#define USB_PWR_VBUS_DETECT_OVERRIDE_EN (1u << 3)
/* The same bits in INTR, INTE, INTF and INTS. */
#define USB_INTS_BUFF_STATUS (1u << 4)
#define USB_INTS_BUS_RESET (1u << 12)
#define USB_INTS_SETUP_REQ (1u << 16)

/* Cortex-M33 system control space (Armv8-M): SysTick and AIRCR. */
#define SYST_CSR 0xe000e010u
#define SYST_RVR 0xe000e014u
#define SYST_CVR 0xe000e018u

#endif
