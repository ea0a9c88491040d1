#pragma once
// The sender's record API: the three requests of Backend, each sent once through the program's one backend
// call path (the record API's base URL, the stored bearer token, the operations' methods and paths, the strict
// reader of the answers), every failure sorted by what it means for the entry.
//
// It sends only for the user whose entries they are: before each request it checks that the signed-in
// profile is still that user's, so that an entry never goes out with another account's token. Someone else
// signed in, or nobody, is "signed out" to the sender.
#include <string>

#include "features/offline/backend.hpp"
#include "platform/context.hpp"

namespace tarnwick::features::offline {

class RecordService final : public Backend {
public:
    RecordService(platform::Context& ctx, std::string user_id) : ctx_(ctx), user_id_(std::move(user_id)) {}

    Reply<std::optional<Created>> post_record(const NewRecord& record) override;
    Reply<std::vector<MonthRecord>> month_records(Month month) override;
    Reply<void> put_record(const RecordChange& change) override;

private:
    // Whether the signed-in profile is the entries' user's; the reason when it is not.
    std::optional<Failure> someone_else() const;

    platform::Context& ctx_;
    std::string user_id_;
};

// The id of the signed-in user (the cached profile's), or none.
std::optional<std::string> signed_in_user(const platform::Env& env);

}  // namespace tarnwick::features::offline
