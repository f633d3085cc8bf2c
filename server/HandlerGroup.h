#pragma once

#include "ContentService.h"

#include <cstdint>
#include <string>

/// The base of a group of request handlers: what each of them works with, all of it the
/// service's. The catalogue and search index read as those of the request under way (see
/// ContentService::generation()).
class HandlerGroup {
  protected:
    using Params = ContentService::Params;

    explicit HandlerGroup(ContentService& service)
        : catalogue_(service.catalogue_), searchIndex_(service.searchIndex_), db_(service.db_),
          options_(service.options_), limiter_(service.limiter_), service_(service) {}

    /// Fails the request when a write of about this many bytes would take the store past its
    /// budget; counts it otherwise.
    void requireRoom(std::int64_t bytes) { service_.requireRoom(bytes); }
    /// The subscriber the request names, which must be known.
    std::string requireSubscriber(const Params& params) {
        return service_.requireSubscriber(params);
    }
    auto& generation() const { return service_.generation(); }

    const ContentService::CatalogueRef& catalogue_;
    const ContentService::SearchIndexRef& searchIndex_;
    Database& db_;
    const ContentService::Options& options_;
    UsageLimiter& limiter_;

  private:
    ContentService& service_;
};
