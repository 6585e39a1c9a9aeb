#include <gmock/gmock.h>

#include <clocale>

int main(int argc, char** argv) {
  // As the application does at start: numbers in "C", character types UTF-8.
  std::setlocale(LC_NUMERIC, "C");
  std::setlocale(LC_CTYPE, "C.UTF-8");
  testing::InitGoogleMock(&argc, argv);
  return RUN_ALL_TESTS();
}
