# The manual's Sphinx settings. scripts/docs.sh builds it: it copies these
# pages beside the pages and pictures it generates (generated/), and puts
# the Python module of the same build on the path for the API reference.
import os
import sys

sys.path.insert(0, os.environ["TORVELLA_PYTHON_DIR"])
import torvella  # noqa: E402  (the module the API reference describes)

project = "Torvella"
author = "The Torvella developers"
copyright = "the Torvella developers"
release = version = torvella.__version__

extensions = ["myst_parser", "sphinx.ext.autodoc", "sphinx.ext.napoleon"]
source_suffix = {".md": "markdown"}
myst_enable_extensions = ["colon_fence", "deflist"]
# Links to a heading of another page ([text](runner.md#outputs)) are
# checked like every other reference.
myst_heading_anchors = 3
exclude_patterns = ["tools", "generated/*-pictures.md", "generated/parameters.md", "generated/sensing.md",
                    "generated/options.md"]

# Every reference must resolve; a broken one is a warning, and the build
# turns warnings into errors. The types the API names from numpy and pandas
# have no pages here to link to.
nitpicky = True
nitpick_ignore = [
    ("py:obj", "True"),
    ("py:obj", "False"),
    ("py:obj", "None"),
    ("py:class", "os.PathLike"),
    ("py:class", "collections.abc.Callable"),
    ("py:class", "collections.abc.Iterable"),
    ("py:class", "numpy.ndarray"),
    ("py:class", "numpy.int32"),
    ("py:class", "numpy.uint8"),
    ("py:class", "pandas.DataFrame"),
    ("py:class", "dask.distributed.Client"),
    ("py:class", "pybind11_builtins.pybind11_object"),
]
# "(int, int)", a pair, is split at its comma like a list of types.
nitpick_ignore_regex = [("py:class", r"\(int|int\)")]

autodoc_member_order = "bysource"
napoleon_numpy_docstring = True
napoleon_google_docstring = False
napoleon_use_rtype = False
# "int, default 100", "{"ten", "one"}": the numpy style's ways of writing a
# type, read as such rather than as names of classes.
napoleon_preprocess_types = True
# The plain words the docstrings use for a type, as Python names them.
napoleon_type_aliases = {
    "path": "os.PathLike",
    "callable": "collections.abc.Callable",
    "iterable": "collections.abc.Iterable",
}


def setup(app):
    # A property's docstring here opens with a sentence, not with the
    # numpy style's "type: description" line that napoleon would split at
    # its first colon; properties keep their text as written.
    listeners = app.events.listeners["autodoc-process-docstring"]
    for i, listener in enumerate(listeners):
        if getattr(listener.handler, "__module__", "") == "sphinx.ext.napoleon":
            napoleon_handler = listener.handler

            def unless_property(app, what, name, obj, options, lines, handler=napoleon_handler):
                if what not in ("property", "attribute"):
                    handler(app, what, name, obj, options, lines)

            listeners[i] = listener._replace(handler=unless_property)

# "--csv" stays two hyphens wherever it is written, not a dash.
smartquotes = False

html_theme = "furo"
html_title = f"Torvella {release}"
# The installed manual carries no copies of its own sources, and no date
# that would change the files from one build to the next.
html_copy_source = False
html_show_sourcelink = False
html_last_updated_fmt = None
html_static_path = ["_static"]
html_css_files = ["torvella.css"]
