// Present so that the resources library has a source while it holds no images.
