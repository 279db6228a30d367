#include "app/server/Store.h"

namespace td::server {

std::unique_ptr<Store> OpenPostgresStore(const std::string&, std::string& error) {
    error = "this server is built without PostgreSQL";
    return nullptr;
}

} // namespace td::server
