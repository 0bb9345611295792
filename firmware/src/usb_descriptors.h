/*
 * USB descriptors of the hardware key: one CDC-ACM function (a serial port) behind an
 * interface association, which Windows 10 and 11 bind to their in-box serial driver
 * without an INF. Plain data and byte building only; the native tests check the bytes.
 */
#ifndef QC_FIRMWARE_USB_DESCRIPTORS_H
#define QC_FIRMWARE_USB_DESCRIPTORS_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define USB_VID 0x2e8au
#define USB_PID 0x0009u
#define USB_EP0_SIZE 64u

#define USB_EP_NOTIFY 0x81u  /* interrupt IN: CDC notifications (never sent) */
#define USB_EP_DATA_OUT 0x02u
#define USB_EP_DATA_IN 0x82u
#define USB_NOTIFY_SIZE 16u
#define USB_DATA_SIZE 64u

#define USB_STRING_MANUFACTURER 1u
#define USB_STRING_PRODUCT 2u
#define USB_STRING_SERIAL 3u

extern const uint8_t usb_device_descriptor[18];
extern const uint8_t usb_config_descriptor[75];

/* Writes string descriptor `index` (0 = language list) into out; `serial` is the text of
 * the serial number (ASCII). Returns the length, or 0 for an unknown index or too small
 * a buffer. */
size_t usb_string_descriptor(uint8_t index, const char *serial, uint8_t *out, size_t cap);

/* The serial number text for a 64-bit chip id: 16 uppercase hex digits and a NUL. */
void usb_serial_text(uint64_t chip_id, char out[17]);

#ifdef __cplusplus
}
#endif

#endif
