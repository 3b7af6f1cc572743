#include "CliRunner.h"

#ifdef LOOPWISE_CERTIFICATE
#include "Certificate.h"
#endif

#include <iostream>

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
    return lw::RunCli(std::vector<std::string>(argv, argv + argc), std::cout, std::cerr, writeCertificate);
}
