/* A minimal USB device: one CDC-ACM serial port on the RP2350's USB controller, polled. */
#ifndef QC_FIRMWARE_USB_H
#define QC_FIRMWARE_USB_H

#include <stddef.h>
#include <stdint.h>

/* Brings up the controller and connects (pull-up on). serial: the serial-number text,
 * kept by reference. */
void usb_init(const char *serial);
/* Handles whatever the controller reported. Call often. */
void usb_poll(void);
/* Received bytes, up to cap; 0 when none. */
size_t usb_read(uint8_t *buf, size_t cap);
/* Queues bytes for the host; returns how many fitted. */
size_t usb_write(const uint8_t *data, size_t count);
/* Polls until everything queued went out or timeout_ms passed (ms_now() based). */
void usb_flush(uint32_t timeout_ms);
int usb_configured(void);
/* Drops every byte queued for the host and not yet taken by it, including a packet already
 * offered on the bus. For replies nobody read: the next reader must not get them first. */
void usb_discard_unsent(void);

#endif
