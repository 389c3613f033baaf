// Keeps the support library non-empty until shared helpers live here.
namespace wharvel::test {
void supportLibraryAnchor() {}
} // namespace wharvel::test
