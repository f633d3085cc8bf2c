#pragma once

/// The yes/no parameters of the requests, each a type of its own: a text or another request's
/// flag in its place does not compile. Request writes them as the texts the server reads
/// ("1"/"0"), and only there.

/// Which of the user's lists a favourites request fetches: the favourites (Yes) or the items
/// he made himself (No).
enum class Wishlist : bool { No = false, Yes = true };

/// Whether a picture is fetched to be saved (Yes: at full size, in the target format) or only
/// to be previewed (No).
enum class Saving : bool { No = false, Yes = true };

/// What a favourite edit does with the item.
enum class FavoriteEdit : bool { Remove = false, Add = true };
