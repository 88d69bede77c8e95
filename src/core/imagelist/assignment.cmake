# Setting the orientation or caption of all or of the selected rows at once.
mirovane_library(mv_assignment
  imagelist/assignment.cpp)
target_link_libraries(mv_assignment PUBLIC mv_adding mv_imagelist)
