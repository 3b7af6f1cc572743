/*
 * Implements Win32SerialPort on a Win32 file handle, together with the search that lists COM
 * ports. Open creates the handle and applies 1200 baud, 8 data bits, odd parity and 1 stop bit. It
 * then drops RTS, raises DTR and sets read time-outs of about 1 ms; every other method does
 * nothing while the handle is null. WaitReadable reads one byte ahead into pending_, and ReadByte,
 * QueryStatus and PurgeReceive count that byte, so the look-ahead is consumed or discarded before
 * any newer data. NoteError sets failed_ for errors a removed device gives. The port list merges
 * the registry's entries with a probe of COM0 to COM15.
 */
#include "Win32SerialPort.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <map>
#include <windows.h>

namespace lw {

namespace {

// The header keeps the handle as void* so it need not include windows.h; this turns it back.
HANDLE H(void* handle)
{
    return static_cast<HANDLE>(handle);
}

// Two passes: the first asks for the UTF-16 length, the second converts. The length is passed
// explicitly, so the result has no terminating null.
std::wstring Wide(const std::string& utf8)
{
    if (utf8.empty())
        return {};
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
    return wide;
}

std::string Narrow(const wchar_t* wide, std::size_t length)
{
    if (length == 0)
        return {};
    // Same two-pass conversion back to UTF-8; length counts wide characters, not bytes.
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(length), utf8.data(), n, nullptr, nullptr);
    return utf8;
}

std::string SystemMessage(DWORD error)
{
    wchar_t* text = nullptr;
    const DWORD n
        = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
            nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message = n > 0 ? Narrow(text, n) : std::string();
    if (text != nullptr)
        ::LocalFree(text);
    // Trailing line breaks and full stops are trimmed so the text can be embedded in a sentence;
    // with no text the result is "system error N".
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == '.'))
        message.pop_back();
    return message.empty() ? "system error " + std::to_string(error) : message;
}

// For reading and writing, without sharing, only if it exists, without overlapped I/O.
HANDLE OpenDevice(const std::string& name)
{
    return ::CreateFileW(Wide(Win32SerialPort::DevicePath(name)).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
        OPEN_EXISTING, 0, nullptr);
}

// The COM number of a name (COM7, \\.\COM12), or -1.
int ComNumber(const std::string& name)
{
    // Examples: "COM7" gives 7 and "\\.\COM12" gives 12. "COM" (3 characters) and "COM1234" (7)
    // give -1, as does "COMx". The length limit of 4 to 6 allows one to three digits, and the
    // letters match in any case.
    std::string rest = name.starts_with("\\\\.\\") ? name.substr(4) : name;
    if (rest.size() < 4 || rest.size() > 6)
        return -1;
    for (int i = 0; i < 3; ++i)
        if (std::toupper(static_cast<unsigned char>(rest[static_cast<std::size_t>(i)])) != "COM"[i])
            return -1;
    int number = 0;
    for (std::size_t i = 3; i < rest.size(); ++i) {
        if (rest[i] < '0' || rest[i] > '9')
            return -1;
        number = number * 10 + (rest[i] - '0');
    }
    return number;
}

} // namespace

Win32SerialPort::~Win32SerialPort()
{
    Close();
}

std::string Win32SerialPort::DevicePath(const std::string& name)
{
    // "COM3" becomes "\\.\COM3"; "\\.\COM3" and any name that is not a COM name are returned as
    // given.
    if (ComNumber(name) >= 0 && !name.starts_with("\\\\.\\"))
        return "\\\\.\\" + name;
    return name;
}

bool Win32SerialPort::Open(const std::string& name, const PortOptions& options)
{
    // Opening a port that is already open fails and leaves it as it is; Close must come first.
    if (handle_ != nullptr)
        return false;
    openError_.clear();
    // Kept so that ApplyLineSettings can log the software-RTS note.
    options_ = options;
    const HANDLE h = OpenDevice(name);
    if (h == INVALID_HANDLE_VALUE) {
        openError_ = DescribeOpenError(::GetLastError());
        return false;
    }
    handle_ = h;
    failed_ = false;
    // Any look-ahead byte from an earlier session is discarded.
    havePending_ = false;
    std::string error;
    if (!ApplyLineSettings(error)) {
        openError_ = "the line settings were refused: " + error;
        ::CloseHandle(h);
        handle_ = nullptr;
        return false;
    }
    // The modem controls, the time-outs and the queue sizes may be missing on a device (a
    // pseudo-terminal under wine refuses the modem controls): nothing to detect.
    SetRts(false);
    SetDtr(true);
    COMMTIMEOUTS timeouts {};
    ::GetCommTimeouts(h, &timeouts);
    // Read time-out = multiplier × bytes asked + constant, so a one-byte ReadFile returns after
    // about 2 ms at most when no byte comes.
    timeouts.ReadIntervalTimeout = 1;
    timeouts.ReadTotalTimeoutMultiplier = 1;
    timeouts.ReadTotalTimeoutConstant = 1;
    ::SetCommTimeouts(h, &timeouts);
    ::SetupComm(h, 2, 2048);
    ::PurgeComm(h, PURGE_RXCLEAR | PURGE_TXCLEAR);
    return true;
}

bool Win32SerialPort::ApplyLineSettings(std::string& error)
{
    // Reads the current state first, so the fields not set below keep the driver's values.
    DCB dcb {};
    dcb.DCBlength = sizeof dcb;
    if (!::GetCommState(H(handle_), &dcb)) {
        error = SystemMessage(::GetLastError());
        return false;
    }
    dcb.BaudRate = CBR_1200;
    dcb.ByteSize = 8;
    dcb.Parity = ODDPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.fBinary = TRUE;
    dcb.fParity = TRUE;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDtrControl = DTR_CONTROL_DISABLE; // raised explicitly below
    dcb.fDsrSensitivity = FALSE;
    dcb.fTXContinueOnXoff = TRUE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fErrorChar = FALSE;
    dcb.fNull = FALSE;
    // The driver raises RTS while bytes are being sent and drops it afterwards.
    dcb.fRtsControl = RTS_CONTROL_TOGGLE;
    // A line error does not stop reads and writes until ClearCommError; QueryStatus only reports
    // such errors.
    dcb.fAbortOnError = FALSE;
    // A pseudo-terminal behind a port (wine) refuses odd parity asked for a second time until
    // parity has been switched off: the same request again after that goes through.
    const auto apply = [this](DCB settings) {
        if (::SetCommState(H(handle_), &settings))
            return true;
        DCB plain = settings;
        plain.Parity = NOPARITY;
        plain.fParity = FALSE;
        // Succeeds only if both the parity-off step and the repeated request succeed.
        return ::SetCommState(H(handle_), &plain) && ::SetCommState(H(handle_), &settings);
    };
    softwareRts_ = false;
    if (apply(dcb))
        return true;
    // Saved before the second attempt overwrites the last error, and reported if that attempt
    // fails too.
    const DWORD toggleError = ::GetLastError();
    // Without RTS toggle the port still works when this side keys RTS around its writes.
    dcb.fRtsControl = RTS_CONTROL_DISABLE;
    if (!apply(dcb)) {
        error = SystemMessage(toggleError);
        return false;
    }
    softwareRts_ = true;
    // Logged at most once per object, even across reopens.
    if (!softwareRtsNoted_ && options_.log) {
        softwareRtsNoted_ = true;
        options_.log(kSoftwareRtsNote);
    }
    return true;
}

void Win32SerialPort::Close()
{
    if (handle_ == nullptr)
        return;
    // RTS is dropped before closing, so the transmitter is not left keyed.
    SetRts(false);
    ::CloseHandle(H(handle_));
    handle_ = nullptr;
    havePending_ = false;
}

void Win32SerialPort::SetRts(bool on)
{
    if (handle_ != nullptr)
        ::EscapeCommFunction(H(handle_), on ? SETRTS : CLRRTS); // absent on a pty: nothing to key
}

void Win32SerialPort::SetDtr(bool on)
{
    if (handle_ != nullptr)
        ::EscapeCommFunction(H(handle_), on ? SETDTR : CLRDTR);
}

void Win32SerialPort::PurgeReceive()
{
    if (handle_ == nullptr)
        return;
    // The look-ahead byte counts as received, so a purge discards it too.
    havePending_ = false;
    ::PurgeComm(H(handle_), PURGE_RXCLEAR);
}

bool Win32SerialPort::QueryStatus(PortStatus& status)
{
    if (handle_ == nullptr)
        return false;
    DWORD errors = 0;
    COMSTAT stat {};
    // ClearCommError also clears the flags it reports, so each line error shows in one QueryStatus
    // only.
    if (!::ClearCommError(H(handle_), &errors, &stat)) {
        NoteError(::GetLastError());
        return false;
    }
    // The look-ahead byte is counted: 3 bytes queued plus a pending byte report 4.
    status.bytesWaiting = static_cast<int>(stat.cbInQue) + (havePending_ ? 1 : 0);
    status.errorFlags = 0;
    if ((errors & CE_RXPARITY) != 0)
        status.errorFlags |= kParityError;
    if ((errors & CE_FRAME) != 0)
        status.errorFlags |= kFramingError;
    if ((errors & CE_OVERRUN) != 0)
        status.errorFlags |= kOverrunError;
    if ((errors & CE_RXOVER) != 0)
        status.errorFlags |= kOverflowError;
    return true;
}

bool Win32SerialPort::ReadByte(std::uint8_t& byte)
{
    if (handle_ == nullptr)
        return false;
    // The byte WaitReadable read ahead comes first, which keeps the bytes in order.
    if (havePending_) {
        havePending_ = false;
        byte = pending_;
        return true;
    }
    DWORD n = 0;
    if (!::ReadFile(H(handle_), &byte, 1, &n, nullptr)) {
        NoteError(::GetLastError());
        return false;
    }
    // false with no error when the short read time-out passed without a byte.
    return n == 1;
}

// Any other error leaves failed_ as it is, and the port stays usable.
void Win32SerialPort::NoteError(unsigned long error)
{
    // What a driver answers once its device is gone (a USB adapter unplugged).
    if (error == ERROR_BAD_COMMAND || error == ERROR_DEVICE_NOT_CONNECTED || error == ERROR_INVALID_HANDLE
        || error == ERROR_GEN_FAILURE || error == ERROR_OPERATION_ABORTED || error == ERROR_DEVICE_REMOVED)
        failed_ = true;
}

int Win32SerialPort::Write(const std::uint8_t* data, std::size_t count)
{
    if (handle_ == nullptr)
        return -1;
    // With software RTS, RTS is raised for the whole write, across all chunks.
    if (softwareRts_)
        SetRts(true);
    std::size_t done = 0;
    while (done < count) {
        DWORD n = 0;
        // Chunks of at most 4096 bytes. A write that moves nothing ends the loop with what has
        // been sent so far.
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(count - done, 4096));
        if (!::WriteFile(H(handle_), data + done, chunk, &n, nullptr)) {
            NoteError(::GetLastError());
            break;
        }
        if (n == 0)
            break;
        done += n;
    }
    if (softwareRts_) {
        // Keep the modem keyed until the last character has left.
        ::FlushFileBuffers(H(handle_));
        SetRts(false);
    }
    // -1 only when a non-empty request wrote nothing; otherwise the count written, possibly
    // partial. A count of 0 gives 0.
    return done == 0 && count > 0 ? -1 : static_cast<int>(done);
}

bool Win32SerialPort::WaitReadable(double timeoutMs)
{
    if (handle_ == nullptr)
        return false;
    if (havePending_)
        return true;
    // Each read waits about a millisecond (the port's read time-outs) for a byte: the wait is
    // a series of short blocking reads, never a busy loop, and ends at the first byte.
    const auto until
        = std::chrono::steady_clock::now() + std::chrono::duration<double, std::milli>(std::max(0.0, timeoutMs));
    do {
        DWORD n = 0;
        // Reads straight into pending_, so a byte that arrives is kept for ReadByte rather than
        // lost.
        if (!::ReadFile(H(handle_), &pending_, 1, &n, nullptr)) {
            NoteError(::GetLastError());
            // A gone device fails every read at once, so the whole timeout is slept instead to
            // keep the caller's loop from spinning.
            if (failed_) {
                ::Sleep(static_cast<DWORD>(std::ceil(std::max(0.0, timeoutMs))));
                return false;
            }
        }
        if (n == 1) {
            havePending_ = true;
            return true;
        }
    } while (std::chrono::steady_clock::now() < until);
    return false;
}

unsigned long Win32SerialPort::ProbeError(const std::string& name)
{
    // Uses the same exclusive open as Open, so a port held by another program fails here with its
    // busy error.
    const HANDLE h = OpenDevice(name);
    if (h == INVALID_HANDLE_VALUE)
        return ::GetLastError();
    ::CloseHandle(h);
    return 0;
}

std::string Win32SerialPort::DescribeOpenError(unsigned long error)
{
    switch (error) {
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
        return kPortBusyReason;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
        return "no such device";
    default:
        return SystemMessage(error);
    }
}

std::vector<PortCandidate> RegisteredSerialPorts()
{
    std::vector<PortCandidate> ports;
    HKEY key = nullptr;
    // Each value's name is the device behind the port, and its data is the port name; a missing
    // key gives an empty list.
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) != ERROR_SUCCESS)
        return ports;
    for (DWORD i = 0;; ++i) {
        wchar_t device[256];
        wchar_t port[256];
        // deviceLength counts characters and portBytes counts bytes, as RegEnumValueW expects.
        DWORD deviceLength = 256;
        DWORD portBytes = sizeof port;
        DWORD type = 0;
        const LONG rc
            = ::RegEnumValueW(key, i, device, &deviceLength, nullptr, &type, reinterpret_cast<BYTE*>(port), &portBytes);
        if (rc == ERROR_NO_MORE_ITEMS)
            break;
        // Failed or non-string entries are skipped while the index still advances, so the rest are
        // read.
        if (rc != ERROR_SUCCESS || type != REG_SZ)
            continue;
        // Trailing nulls stored with the string are stripped.
        std::size_t length = portBytes / sizeof(wchar_t);
        while (length > 0 && port[length - 1] == L'\0')
            --length;
        ports.push_back({ Narrow(port, length), Narrow(device, deviceLength), {} });
    }
    ::RegCloseKey(key);
    return ports;
}

std::vector<PortCandidate> ArrangePortCandidates(
    const std::vector<PortCandidate>& registered, bool (*probe)(const std::string&))
{
    // By COM number; names that are no COM port go last, by name.
    std::map<std::pair<int, std::string>, PortCandidate> found;
    const auto key = [](const std::string& name) {
        const int n = ComNumber(name);
        return std::pair(n < 0 ? 1 << 20 : n, n < 0 ? name : std::string());
    };
    // COM0 to COM15 are probed even when the registry lists none of them.
    for (int n = 0; n <= 15; ++n) {
        const std::string name = "COM" + std::to_string(n);
        if (probe(name))
            found.emplace(key(name), PortCandidate { name, {}, {} });
    }
    for (const PortCandidate& port : registered) {
        if (port.name.empty())
            continue;
        auto at = found.find(key(port.name));
        if (at != found.end()) {
            // A probed port gets the registry's device as its description.
            at->second.description = port.description;
            continue;
        }
        // Past COM15 the search has not opened it yet; below, it could not be opened.
        if (const int n = ComNumber(port.name); n >= 0 && n <= 15)
            continue;
        // Only names outside COM0 to COM15 are probed here.
        if (probe(port.name))
            found.emplace(key(port.name), port);
    }
    std::vector<PortCandidate> ports;
    // The map's key order is the order of the list.
    for (auto& [order, port] : found)
        ports.push_back(std::move(port));
    return ports;
}

std::vector<PortCandidate> SerialPortCandidates()
{
    return ArrangePortCandidates(RegisteredSerialPorts(), &Win32SerialPort::Probe);
}

} // namespace lw
