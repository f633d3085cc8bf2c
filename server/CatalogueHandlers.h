#pragma once

#include "HandlerGroup.h"
#include "ReplyFile.h"

#include <optional>
#include <string>

struct Category;

/// The catalogue's pages and files: category pages, the search, a tone's or picture's file
/// (with a personal text drawn on it) and a theme's recording limits.
class CatalogueHandlers : HandlerGroup {
  public:
    explicit CatalogueHandlers(ContentService& service) : HandlerGroup(service) {}

    std::string categoryPage(const Params& params);
    std::string search(const Params& params);
    /// A tone's or a picture's file (request 2), a voice tone of the subscriber's among them.
    /// A stored picture sent as it is comes as a span of the kept replies in file, and an
    /// empty text.
    std::string media(const std::string& subscriber, const Params& params,
                      const std::string& client, std::optional<ReplyFile::Span>& file);
    std::string toneInfo(const Params& params);

  private:
    std::string buildCategoryPage(const Category& category, int start);
    std::string writeToneRows(std::string header, const Category& category);
    std::string toneReply(const std::string& subscriber, const Params& params, int id);
    std::string pictureReply(const Params& params, int id, const std::string& client,
                             std::optional<ReplyFile::Span>& file);

    static constexpr std::size_t kMaxCachedPages = 1024;
};
