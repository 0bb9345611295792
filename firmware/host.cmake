# The firmware inside the main build (included by the top-level CMakeLists.txt).
#  - Windows build: the firmware project is built as an external project with the Arm
#    toolchain; its UF2 becomes RCDATA 121 (resources/) and its digest firmware_digest.h.
#    The image checks, the QEMU test programs and the reproducibility check are CTest tests.
#  - Both builds: the USB descriptor bytes are checked natively (GoogleTest).
set(QC_FIRMWARE_SOURCE ${CMAKE_CURRENT_LIST_DIR})

if(QC_WINDOWS)
  include(ExternalProject)
  find_program(QC_ARM_GCC arm-none-eabi-gcc REQUIRED)
  find_program(QC_QEMU_ARM qemu-system-arm REQUIRED)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  set(QC_FIRMWARE_DIR ${CMAKE_BINARY_DIR}/firmware)
  set(_core_arg "")
  if(QC_FIRMWARE_CORE_DIR)  # another copy of the device core, for trying one out
    set(_core_arg -DQC_CORE_DIR=${QC_FIRMWARE_CORE_DIR})
  endif()
  ExternalProject_Add(qc_firmware
    SOURCE_DIR ${QC_FIRMWARE_SOURCE}
    BINARY_DIR ${QC_FIRMWARE_DIR}
    CMAKE_ARGS -Wno-dev -DCMAKE_TOOLCHAIN_FILE=${QC_FIRMWARE_SOURCE}/cmake/arm-none-eabi.cmake ${_core_arg}
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON
    BUILD_BYPRODUCTS ${QC_FIRMWARE_DIR}/quillcrest-pico.uf2 ${QC_FIRMWARE_DIR}/firmware_digest.h
    LOG_CONFIGURE ON LOG_BUILD ON LOG_OUTPUT_ON_FAILURE ON)

  set(_fw ${QC_FIRMWARE_DIR})
  set(_qemu ${QC_QEMU_ARM} -M mps2-an505 -nographic -monitor none -serial none
            -semihosting-config enable=on,target=native -kernel)
  # selftest: the harness; otp: the board's OTP layer with the core on the in-memory OTP;
  # device-core-test: the core's own unit tests, as run natively, on the Cortex-M33.
  foreach(prog selftest otp device-core-test)
    add_test(NAME firmware.qemu.${prog} COMMAND ${_qemu} ${_fw}/tests/qemu/qemu-${prog}.elf)
    set_tests_properties(firmware.qemu.${prog} PROPERTIES TIMEOUT 60 LABELS firmware)
  endforeach()
  add_test(NAME firmware.image COMMAND ${Python3_EXECUTABLE} ${QC_FIRMWARE_SOURCE}/tools/check_image.py
           ${_fw}/quillcrest-pico.bin ${_fw}/quillcrest-pico.uf2)
  add_test(NAME firmware.image_dryrun COMMAND ${Python3_EXECUTABLE} ${QC_FIRMWARE_SOURCE}/tools/check_image.py
           ${_fw}/quillcrest-pico-dryrun.bin ${_fw}/quillcrest-pico-dryrun.uf2)
  add_test(NAME firmware.image_checker COMMAND ${Python3_EXECUTABLE} ${QC_FIRMWARE_SOURCE}/tests/image_checks_test.py
           ${QC_FIRMWARE_SOURCE}/tools/check_image.py ${_fw}/quillcrest-pico.bin ${_fw}/quillcrest-pico.uf2)
  add_test(NAME firmware.uf2_readback COMMAND ${Python3_EXECUTABLE} ${QC_FIRMWARE_SOURCE}/tests/uf2_readback.py
           ${_fw}/quillcrest-pico.uf2 ${_fw}/quillcrest-pico.bin)
  add_test(NAME firmware.reproducible COMMAND ${QC_FIRMWARE_SOURCE}/tests/reproducible.sh ${QC_FIRMWARE_SOURCE})
  add_test(NAME firmware.embedded COMMAND ${Python3_EXECUTABLE} ${QC_FIRMWARE_SOURCE}/tests/exe_resource_check.py
           ${CMAKE_BINARY_DIR}/bin/Quillcrest.exe ${_fw}/quillcrest-pico.uf2 ${_fw}/firmware_digest.h)
  set_tests_properties(firmware.reproducible PROPERTIES TIMEOUT 600 LABELS firmware)
endif()

qc_gtest(firmware_usb_descriptors_test
  SOURCES ${QC_FIRMWARE_SOURCE}/tests/usb_descriptors_test.cpp ${QC_FIRMWARE_SOURCE}/src/usb_descriptors.c)
target_include_directories(firmware_usb_descriptors_test PRIVATE ${QC_FIRMWARE_SOURCE}/src)
# The USB driver itself against a model of the controller written from its register
# descriptions; the test plays the host through bus events.
qc_gtest(firmware_usb_device_test
  SOURCES ${QC_FIRMWARE_SOURCE}/tests/usb_device_test.cpp ${QC_FIRMWARE_SOURCE}/tests/usb_controller_model.cpp
          ${QC_FIRMWARE_SOURCE}/src/usb.c ${QC_FIRMWARE_SOURCE}/src/usb_descriptors.c)
target_include_directories(firmware_usb_device_test PRIVATE ${QC_FIRMWARE_SOURCE}/src)
target_compile_definitions(firmware_usb_device_test PRIVATE QC_REGISTER_SIM)
# The clock set-up against a model of the clock registers: every frequency read back.
qc_gtest(firmware_clocks_test
  SOURCES ${QC_FIRMWARE_SOURCE}/tests/clocks_test.cpp ${QC_FIRMWARE_SOURCE}/src/clocks.c)
target_include_directories(firmware_clocks_test PRIVATE ${QC_FIRMWARE_SOURCE}/src)
target_compile_definitions(firmware_clocks_test PRIVATE QC_REGISTER_SIM)
