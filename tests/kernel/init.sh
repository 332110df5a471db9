#!/bin/busybox sh
# First process of the test machine: loads the HID modules, runs the tests
# and reports their outcome on the console, then powers the machine off.
/bin/busybox mkdir -p /proc /sys /dev /tmp
/bin/busybox --install -s /bin
export PATH=/bin
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
# Any user may keep files here (the unprivileged user of the access tests).
chmod 1777 /tmp

token=$(sed -n 's/.*qel\.token=\([^ ]*\).*/\1/p' /proc/cmdline)

report() {
    echo
    echo "QEL-KERNEL-TESTS $token: $1"
    sync
    poweroff -f
}

for module in $(cat /lib/modules/load.order); do
    insmod "/lib/modules/$module" || report "FAILED (the module $module does not load)"
done
[ -c /dev/uhid ] || report "FAILED (no /dev/uhid)"

cd /tmp
echo "Running the device-link tests on the kernel's HID stack"
/bin/test_kernel_hid --zoltsim=/bin/zoltsim-uhid --gtest_color=no
status=$?
if [ "$status" -eq 0 ]; then
    report "PASSED"
else
    report "FAILED (the tests exited with status $status)"
fi
