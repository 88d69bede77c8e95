# The Qt side of the core's rasters: conversion to QImage for the panes and the grid.
target_sources(mirovane_app PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/raster_image.cpp
  ${CMAKE_CURRENT_LIST_DIR}/raster_image.h
)
