// When the page's address ends in "#stamp": every animation frame writes the time it was drawn into the top
// left corner, for the frame-age benchmarks. Milliseconds since the epoch, modulo 2^32, as 32 blocks of
// 16 x 16 pixels (white for 1, lowest bit first), big and aligned enough to come through JPEG unchanged.
if (location.hash === '#stamp') {
    const stamp = document.createElement('canvas');
    stamp.width = 512;
    stamp.height = 16;
    stamp.style.cssText = 'position:fixed;left:0;top:0;z-index:2147483647;';
    document.documentElement.appendChild(stamp);
    const context = stamp.getContext('2d');
    const draw = () => {
        const now = Date.now() % 4294967296;
        for (let bit = 0; bit < 32; ++bit) {
            context.fillStyle = Math.floor(now / 2 ** bit) % 2 ? '#fff' : '#000';
            context.fillRect(bit * 16, 0, 16, 16);
        }
        requestAnimationFrame(draw);
    };
    requestAnimationFrame(draw);
}
