mirovane_library(mv_common
  common/cancel.cpp
  common/color.cpp
  common/errors.cpp
  common/new_file.cpp
  common/numbers.cpp
  common/parallel.cpp
  common/text.cpp)
