/*
 * Program entry point. When built with certificate support, it sets up the certificate writer. It
 * then hands the command line, standard output and standard error to RunCli, whose exit code
 * becomes the process's.
 */
#include "CliRunner.h"

#ifdef LOOPWISE_CERTIFICATE
#include "Certificate.h"
#endif

#include <iostream>

#ifdef _WIN32
#include "win32/CliConsoleWin32.h"
#endif

int main(int argc, char** argv)
{
    std::ios::sync_with_stdio(false);
    lw::CertificateWriter writeCertificate;
#ifdef LOOPWISE_CERTIFICATE
    writeCertificate
        = [](const lw::cal::CalibrationRecord& record, const std::string& path, bool letter, std::string& error) {
              return lw::WriteCertificateFile(record, path, letter ? lw::PaperSize::Letter : lw::PaperSize::A4, error);
          };
#endif
#ifdef _WIN32
    (void)argc, (void)argv; // in the system's code page: the UTF-16 command line is read instead
    lw::UseUtf8Console();
    return lw::RunCli(lw::Utf8CommandLine(), std::cout, std::cerr, writeCertificate);
#else
    // argv[0] is included here because RunCli skips the first word itself.
    return lw::RunCli(std::vector<std::string>(argv, argv + argc), std::cout, std::cerr, writeCertificate);
#endif
}
