# nn_product_version_header(DIR MAJOR MINOR PATCH): writes DIR/ProductVersion.h, which the
# resource scripts include for their version blocks.
function(nn_product_version_header dir major minor patch)
  set(NN_VERSION_MAJOR ${major})
  set(NN_VERSION_MINOR ${minor})
  set(NN_VERSION_PATCH ${patch})
  configure_file(${CMAKE_SOURCE_DIR}/cmake/ProductVersion.h.in ${dir}/ProductVersion.h @ONLY)
endfunction()
