#pragma once
// An in-memory record API for the sender's tests: it stores records as the service does (stamped with the
// clock's second, dated in UTC), answers month histories, applies changes, and fails a request when told to,
// before or after doing its work (a reply lost after the write was stored).
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "features/offline/backend.hpp"
#include "features/offline/plan.hpp"
#include "platform/clock.hpp"
#include "shared/time/rfc3339.hpp"

namespace tarnwick::features::offline::test {

struct FakeService final : Backend {
    enum class Op { post, history, put };
    struct Fault {
        Failure failure;
        bool after_work = false;  // the request is carried out, only its answer is lost
    };

    explicit FakeService(const platform::Clock& service_clock) : clock(service_clock) {}

    void fail_next(Op op, Failure failure, bool after_work = false, int times = 1) {
        for (int i = 0; i < times; ++i) faults[op].push_back({failure, after_work});
    }
    // The n-th request of that kind from now fails; the ones before it go through.
    void fail_nth(Op op, int nth, Failure failure, bool after_work = false) {
        passes[op] = nth - 1;
        fail_next(op, std::move(failure), after_work);
    }
    // A record made on the service by other means (another device, the online record command).
    std::int64_t add_record(std::int64_t category_id, std::string action, std::string memo = "",
                            std::optional<double> value = std::nullopt) {
        auto stamp = now_stamp();
        records.push_back({next_id, std::move(action), category_id, std::move(memo), value, stamp, stamp});
        return next_id++;
    }

    Reply<std::optional<Created>> post_record(const NewRecord& r) override {
        calls.push_back(fmt::format("POST {} {}", r.category_id, r.action));
        auto fault = take(Op::post);
        if (fault && !fault->after_work) return std::unexpected(fault->failure);
        const auto& stored = find(add_record(r.category_id, r.action, r.memo, r.value));
        Created created{stored.created_at, utc_date(stored.datetime)};
        if (after_post) after_post();
        if (fault) return std::unexpected(fault->failure);
        if (!answers_with_record) return std::optional<Created>{};
        return std::optional<Created>{created};
    }

    Reply<std::vector<MonthRecord>> month_records(Month month) override {
        calls.push_back(fmt::format("GET {:04}-{:02}", month.year, month.month));
        if (auto fault = take(Op::history)) return std::unexpected(fault->failure);
        std::vector<MonthRecord> out;
        for (const auto& r : records)
            if (plan::month_of(utc_date(r.datetime)) == month) out.push_back(r);
        return out;
    }

    Reply<void> put_record(const RecordChange& c) override {
        calls.push_back(fmt::format("PUT {} {}", c.id, c.datetime));
        auto fault = take(Op::put);
        if (fault && !fault->after_work) return std::unexpected(fault->failure);
        for (auto& r : records)
            if (r.id == c.id) {
                r.category_id = c.category_id;
                r.action = c.action;
                r.datetime = c.datetime;
                r.memo = c.memo;
                r.value = c.value;
                if (fault) return std::unexpected(fault->failure);
                return {};
            }
        return std::unexpected(Failure{Failure::Kind::refused, 404, "記録が見つかりません"});
    }

    const MonthRecord& find(std::int64_t id) const {
        for (const auto& r : records)
            if (r.id == id) return r;
        throw std::runtime_error("no record " + std::to_string(id));
    }
    std::vector<MonthRecord> of(std::int64_t category_id) const {
        std::vector<MonthRecord> out;
        for (const auto& r : records)
            if (r.category_id == category_id) out.push_back(r);
        return out;
    }

    const platform::Clock& clock;
    std::vector<MonthRecord> records;
    std::vector<std::string> calls;
    std::map<Op, std::deque<Fault>> faults;
    std::map<Op, int> passes;  // requests of that kind that go through before the faults are taken
    std::int64_t next_id = 100;
    bool answers_with_record = true;
    std::function<void()> after_post;  // what else happens on the service once a POST is stored

private:
    std::optional<Fault> take(Op op) {
        if (passes[op] > 0) {
            --passes[op];
            return std::nullopt;
        }
        auto& queue = faults[op];
        if (queue.empty()) return std::nullopt;
        auto f = queue.front();
        queue.pop_front();
        return f;
    }
    // Stamps of whole seconds, as the service writes them.
    std::string now_stamp() const {
        return rfc3339::format_utc(std::chrono::floor<std::chrono::seconds>(clock.now()));
    }
    static std::string utc_date(const std::string& stamp) {
        auto t = rfc3339::parse(stamp);
        return t ? rfc3339::format_utc(*t).substr(0, 10) : stamp.substr(0, 10);
    }
};

inline Failure network_down() { return {Failure::Kind::network, 0, "リクエストエラー: Couldn't connect to server"}; }
inline Failure server_error() { return {Failure::Kind::server, 503, "サーバーエラー: 503"}; }
inline Failure unauthorised() { return {Failure::Kind::signed_out, 401, "認証に失敗しました。トークンが無効です"}; }
inline Failure refused(std::string message = "カテゴリーが見つかりません") {
    return {Failure::Kind::refused, 400, std::move(message)};
}

}  // namespace tarnwick::features::offline::test
