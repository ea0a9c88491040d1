#pragma once
// A throw-away certificate authority and a server certificate for 127.0.0.1 / localhost, written as PEM
// files. Used by the test peers and the local reference backend; never by the desktop program.
#include <expected>
#include <filesystem>
#include <string>

namespace tarnwick::pki {

struct ServerIdentity {
    std::filesystem::path ca_cert;      // the CA certificate clients trust
    std::filesystem::path server_cert;  // leaf certificate, signed by the CA
    std::filesystem::path server_key;   // leaf private key (0600)
};

// Creates a new CA and server certificate in dir, replacing any that are there.
std::expected<ServerIdentity, std::string> create_server_identity(const std::filesystem::path& dir);

// Reuses the files in dir when all three exist, else creates them.
std::expected<ServerIdentity, std::string> ensure_server_identity(const std::filesystem::path& dir);

}  // namespace tarnwick::pki
