#!/usr/bin/env bash
# Runs the device-link tests on a real Linux HID stack: boots Debian's own
# kernel in qemu (software emulation) with a small initramfs holding busybox,
# the hid, uhid and hid-generic modules, zoltsim-uhid and the test program,
# and reads the tests' outcome from the virtual machine's console.
#
#   runVm.sh --tests PROGRAM --zoltsim PROGRAM --work DIR
#
# The kernel package is downloaded with apt-get (which checks it against the
# signed archive index) into a cache folder, never installed on this machine:
# $QEL_KERNEL_CACHE, else ${XDG_CACHE_HOME:-~/.cache}/qel-kernel.
# $QEL_KERNEL_TIMEOUT limits the virtual machine's run (seconds, default 150).
#
# Exit status: 0 the tests passed; 1 they failed or could not be run;
# 77 qemu cannot run on this machine at all (the test is skipped).
set -euo pipefail

tests="" zoltsim="" work=""
while [ $# -gt 0 ]; do
    case "$1" in
        --tests) tests=$2; shift 2 ;;
        --zoltsim) zoltsim=$2; shift 2 ;;
        --work) work=$2; shift 2 ;;
        *) echo "runVm.sh: unknown argument $1" >&2; exit 1 ;;
    esac
done

fail() { echo "FAILED: $*" >&2; exit 1; }
skip() { echo "SKIPPED: $* - the tests on the kernel's HID stack did not run."; exit 77; }
step() { echo "== $*"; }

[ -x "$tests" ] || fail "no test program (--tests)"
[ -x "$zoltsim" ] || fail "no zoltsim-uhid program (--zoltsim)"
[ -n "$work" ] || fail "no work folder (--work)"
here=$(cd "$(dirname "$0")" && pwd)
cache=${QEL_KERNEL_CACHE:-${XDG_CACHE_HOME:-${HOME:-$work}/.cache}/qel-kernel}
timeout_s=${QEL_KERNEL_TIMEOUT:-150}
started=$(date +%s)

# qemu is the one thing whose absence skips the test.
qemu=$(command -v qemu-system-x86_64) ||
    skip "qemu-system-x86_64 is not installed (scripts/setup installs qemu-system-x86)"
"$qemu" -accel help 2>/dev/null | grep -qx tcg ||
    skip "qemu-system-x86_64 does not start or has no software emulation (tcg)"

for tool in apt-get apt-cache dpkg-deb cpio gzip ldd objcopy timeout; do
    command -v "$tool" >/dev/null || fail "$tool is missing (see scripts/setup)"
done
busybox=$(command -v busybox) || fail "busybox is missing (scripts/setup installs busybox-static)"
if ldd "$busybox" >/dev/null 2>&1; then
    fail "$busybox is not statically linked (scripts/setup installs busybox-static)"
fi

# --- The kernel: the package linux-image-amd64 depends on -----------------
kernel_package() {
    apt-cache depends linux-image-amd64 2>/dev/null |
        sed -n 's/^ *Depends: \(linux-image-[0-9][^ ]*\)$/\1/p' | head -n 1
}
package=$(kernel_package)
if [ -z "$package" ]; then
    step "The package index does not know linux-image-amd64; updating it"
    if [ "$(id -u)" -eq 0 ]; then
        apt-get update -qq || true
    elif command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
        sudo -n apt-get update -qq || true
    fi
    package=$(kernel_package)
fi
[ -n "$package" ] || fail "cannot tell which kernel package linux-image-amd64 depends on (apt-get update?)"

kernel_dir=$cache/$package
if [ ! -f "$kernel_dir/complete" ]; then
    step "Downloading $package into $cache"
    rm -rf "$kernel_dir"
    mkdir -p "$kernel_dir/download"
    sandbox=()
    if [ "$(id -u)" -eq 0 ]; then sandbox=(-o APT::Sandbox::User=root); fi
    (cd "$kernel_dir/download" && apt-get download -q "${sandbox[@]}" "$package") ||
        fail "apt-get download $package failed"
    deb=$(ls "$kernel_dir"/download/*.deb 2>/dev/null | head -n 1)
    [ -n "$deb" ] || fail "apt-get download left no package file"
    dpkg-deb -x "$deb" "$kernel_dir/root" || fail "cannot unpack $deb"

    vmlinuz=$(ls "$kernel_dir"/root/boot/vmlinuz-* 2>/dev/null | head -n 1)
    [ -n "$vmlinuz" ] || fail "$package holds no kernel image"
    modroot=$(ls -d "$kernel_dir"/root/lib/modules/* 2>/dev/null | head -n 1)
    [ -n "$modroot" ] || fail "$package holds no modules"

    # The three modules and everything they depend on, dependencies first.
    mkdir -p "$kernel_dir/modules"
    : >"$kernel_dir/modules/load.order"
    find_module() {
        local name=$1 dashed=${1//_/-} underscored=${1//-/_}
        find "$modroot" \( -name "$dashed.ko*" -o -name "$underscored.ko*" \) | head -n 1
    }
    add_module() {
        local name=$1 file base dep deps
        file=$(find_module "$name")
        [ -n "$file" ] || fail "module $name is not in $package"
        base=$(basename "$file")
        base=${base%%.ko*}.ko
        grep -qx "$base" "$kernel_dir/modules/load.order" && return 0
        case "$file" in
            *.ko) cp "$file" "$kernel_dir/modules/$base" ;;
            *.ko.xz) xz -dc "$file" >"$kernel_dir/modules/$base" ;;
            *.ko.zst) zstd -qdc "$file" >"$kernel_dir/modules/$base" ;;
            *.ko.gz) gzip -dc "$file" >"$kernel_dir/modules/$base" ;;
            *) fail "cannot read the module file $file" ;;
        esac
        deps=$(objcopy -O binary --only-section=.modinfo "$kernel_dir/modules/$base" /dev/stdout |
            tr '\0' '\n' | sed -n 's/^depends=//p' | tr ',' ' ')
        for dep in $deps; do add_module "$dep"; done
        echo "$base" >>"$kernel_dir/modules/load.order"
    }
    for module in hid uhid hid-generic; do add_module "$module"; done
    cp "$vmlinuz" "$kernel_dir/vmlinuz"
    # Keep only what the machine needs.
    rm -rf "$kernel_dir/root" "$kernel_dir/download"
    touch "$kernel_dir/complete"
fi

# --- The initramfs ---------------------------------------------------------
step "Building the initramfs"
rm -rf "$work"
root=$work/root
mkdir -p "$root"/{bin,dev,proc,sys,tmp,lib/modules}
cp "$busybox" "$root/bin/busybox"
cp "$kernel_dir"/modules/*.ko "$kernel_dir/modules/load.order" "$root/lib/modules/"
cp "$here/init.sh" "$root/init"
chmod 755 "$root/init"
for program in "$tests" "$zoltsim"; do
    objcopy --strip-debug "$program" "$root/bin/$(basename "$program")"
    # The shared libraries it needs and the dynamic loader, at their paths.
    ldd "$program" | awk '/=> \// { print $3 } /^[[:space:]]*\// { print $1 }' | while read -r lib; do
        if [ ! -e "$root$lib" ]; then
            mkdir -p "$root$(dirname "$lib")"
            objcopy --strip-debug "$(readlink -f "$lib")" "$root$lib"
        fi
    done
done
(cd "$root" && find . | cpio -o -H newc --quiet) | gzip -1 >"$work/initramfs.gz"

# --- Boot --------------------------------------------------------------------
token=$(od -An -N6 -tx1 /dev/urandom | tr -d ' \n')
log=$work/console.log
step "Booting $package in qemu (software emulation, time limit ${timeout_s}s)"
set +e
timeout -k 10 "$timeout_s" "$qemu" -accel tcg -m 1G -smp 1 -nographic -no-reboot -nic none \
    -kernel "$kernel_dir/vmlinuz" -initrd "$work/initramfs.gz" \
    -append "console=ttyS0 panic=-1 loglevel=3 edd=off qel.token=$token" </dev/null 2>&1 |
    sed -u 's/\x1b\[[0-9;?]*[A-Za-z]//g; s/\x1bc//g' | tee "$log"
qemu_status=${PIPESTATUS[0]}
set -e
elapsed=$(($(date +%s) - started))

if grep -q "QEL-KERNEL-TESTS $token: PASSED" "$log"; then
    echo "The tests on the kernel's HID stack passed (${elapsed}s)."
    exit 0
fi
outcome=$(grep -a "QEL-KERNEL-TESTS $token: " "$log" | tail -n 1 | sed "s/.*QEL-KERNEL-TESTS $token: //")
if [ -n "$outcome" ]; then
    fail "the tests on the kernel's HID stack: $outcome (console: $log)"
elif [ "$qemu_status" -eq 124 ] || [ "$qemu_status" -eq 137 ]; then
    fail "the virtual machine gave no result within ${timeout_s}s (console: $log)"
else
    fail "the virtual machine ended without a result, qemu status $qemu_status (console: $log)"
fi
