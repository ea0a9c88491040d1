#include "features/offline/backend.hpp"

namespace tarnwick::features::offline {

Failure failure_of(const api::Failure& f) {
    using K = api::Failure::Kind;
    if (f.kind == K::status) {
        if (f.status == 401 || f.status == 403) return {Failure::Kind::signed_out, f.status, f.text};
        // A refused entry shows why: the service's own words when its answer gave them.
        if (f.status >= 400 && f.status <= 499) return {Failure::Kind::refused, f.status, f.service_message.value_or(f.text)};
        return {Failure::Kind::server, f.status, f.text};
    }
    // A 2xx whose body did not parse may have stored the record as well as a lost one: both are answers
    // not had.
    return {Failure::Kind::network, f.status, f.text};
}

}  // namespace tarnwick::features::offline
